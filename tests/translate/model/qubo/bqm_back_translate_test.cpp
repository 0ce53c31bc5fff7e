// Tests of the BQM export: the checks in their order, the positions and the term arrays.
#include "translate/model/qubo/bqm_back_translate.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

struct Fixture {
  Model model = Model::with_new_environment("b");
  VarRef add(std::string_view name, Vtype vtype = Vtype::Binary) {
    return Environment::add_variable(model.environment, name, vtype, std::nullopt).value();
  }
};

std::string refusal(const Model& m) {
  const auto parts = model_to_bqm(m);
  return parts ? "accepted" : parts.error().display();
}

TEST(BqmExportTest, PositionsFollowFirstUse) {
  Fixture f;
  const VarRef x = f.add("x"), y = f.add("y");
  f.add("w");  // unused: not exported
  const VarRef z = f.add("z");
  f.model.objective.quadratic.emplace().entry(z.idx(), y.idx()) = 4.0;
  f.model.objective.linear.add_term(x.idx(), 2.0);
  f.model.objective.linear.add_term(y.idx(), 0.0);  // a stored zero is no use
  f.model.objective.offset = -1.0;
  const BqmParts p = model_to_bqm(f.model).value();
  EXPECT_EQ(p.offset, -1.0);
  EXPECT_EQ(p.linear, (std::vector<double>{2.0, 0.0, 0.0}));
  EXPECT_EQ(p.quadratic, std::vector<double>{4.0});
  EXPECT_EQ(p.rows, std::vector<int32_t>{1});
  EXPECT_EQ(p.cols, std::vector<int32_t>{2});
  EXPECT_EQ(p.vtype, Vtype::Binary);
  EXPECT_EQ(p.names, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(BqmExportTest, OffsetIsTheNonzeroConstant) {
  Fixture f;
  f.model.objective.linear.add_term(f.add("s", Vtype::Spin).idx(), 3.0);
  f.model.objective.offset = -0.0;
  const BqmParts p = model_to_bqm(f.model).value();
  EXPECT_EQ(p.offset, 0.0);
  EXPECT_FALSE(std::signbit(p.offset));
  EXPECT_EQ(p.vtype, Vtype::Spin);
}

TEST(BqmExportTest, ChecksRunInOrder) {
  Fixture f;
  const VarRef x = f.add("x"), s = f.add("s", Vtype::Spin), i = f.add("i", Vtype::Integer);
  Model& m = f.model;
  EXPECT_EQ(refusal(m), "unexpected Vtype: variables have different vtypes");  // no variable
  const std::vector<uint32_t> cube{x.idx(), s.idx(), i.idx()};
  m.objective.higher_order.emplace().entry(cube) = 0.0;
  m.objective.linear.add_term(x.idx(), 1.0);
  EXPECT_EQ(refusal(m), "accepted");

  Model constrained = m;
  constrained.sense = Sense::Max;
  (void)constrained.constraints.add(
      Constraint::create(Expression(m.environment), Comparator::Ge, 0.0, "c").value());
  constrained.objective.higher_order->entry(cube) = 2.0;
  EXPECT_EQ(refusal(constrained), "the model is not linear or quadratic");
  constrained.objective.higher_order.reset();
  EXPECT_EQ(refusal(constrained), "the model is not unconstrained");
  constrained.constraints = {};
  EXPECT_EQ(refusal(constrained), "the model's sense is not Minimize");

  m.objective.linear.add_term(s.idx(), 1.0);
  EXPECT_EQ(refusal(m), "unexpected Vtype: variables have different vtypes");
  Fixture g;
  g.model.objective.linear.add_term(g.add("n", Vtype::Integer).idx(), 1.0);
  EXPECT_EQ(refusal(g.model), "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN");
}

TEST(BqmExportTest, InvertedBinaryTermsAreRefused) {
  // An inverted twin has no position of its own (the model's variables leave it out), so the
  // model cannot be written as a BQM over its variables; the refusal names it and its remedy.
  Fixture f;
  const VarRef x = f.add("x");
  const VarRef not_x = x.invert().value();
  f.model.objective.linear.add_term(x.idx(), 1.0);
  f.model.objective.quadratic.emplace().entry(x.idx(), not_x.idx()) = 0.0;  // zero: ignored
  EXPECT_EQ(refusal(f.model), "accepted");
  const std::string twin =
      "unexpected Vtype: the objective uses the inverted binary variable '~x'; run "
      "PyReduceInvertedBinaryPass first";
  f.model.objective.quadratic->entry(x.idx(), not_x.idx()) = 2.0;
  EXPECT_EQ(refusal(f.model), twin);
  // The twin alone, where no other variable gives the model a type.
  Fixture g;
  const VarRef y = g.add("y");
  g.model.objective.linear.add_term(y.invert().value().idx(), 3.0);
  EXPECT_EQ(refusal(g.model),
            "unexpected Vtype: the objective uses the inverted binary variable "
            "'~y'; run PyReduceInvertedBinaryPass first");
}

}  // namespace
}  // namespace ov
