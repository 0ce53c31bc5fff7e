// Tests of the dense QUBO export: the checks in their order, the matrix convention and the rows.
#include "translate/model/qubo/back_translate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov {
namespace {

struct Fixture {
  Model model = Model::with_new_environment("q");
  VarRef add(std::string_view name, Vtype vtype = Vtype::Binary) {
    return Environment::add_variable(model.environment, name, vtype, std::nullopt).value();
  }
};

std::string refusal(const Model& m) {
  const auto q = model_to_qubo(m);
  return q ? "accepted" : q.error().display();
}

TEST(QuboExportTest, SplitsQuadraticCoefficientsOverASymmetricMatrix) {
  Fixture f;
  const VarRef x = f.add("x"), y = f.add("y");
  f.model.objective.linear.add_term(x.idx(), -2.0);
  f.model.objective.quadratic.emplace().entry(x.idx(), y.idx()) = 3.0;
  f.model.objective.offset = 5.0;
  const DenseQubo q = model_to_qubo(f.model).value();
  EXPECT_EQ(q.matrix(), (std::vector<double>{-2.0, 1.5, 1.5, 0.0}));
  EXPECT_EQ(q.variable_names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.offset, 5.0);
  EXPECT_EQ(q.vtype, Vtype::Binary);
  EXPECT_EQ(q.name, "q");
}

TEST(QuboExportTest, RowsAreEveryVariableOfTheEnvironment) {
  Fixture f;
  const VarRef a = f.add("a", Vtype::Spin);
  f.add("unused", Vtype::Integer);  // neither typed nor skipped
  const VarRef b = f.add("b", Vtype::Spin);
  f.model.objective.quadratic.emplace().entry(b.idx(), a.idx()) = -1.0;
  f.model.objective.linear.add_term(b.idx(), 0.0);
  const DenseQubo q = model_to_qubo(f.model).value();
  EXPECT_EQ(q.vtype, Vtype::Spin);
  EXPECT_EQ(q.variable_names, (std::vector<std::string>{"a", "unused", "b"}));
  EXPECT_EQ(q.matrix(), (std::vector<double>{0, 0, -0.5, 0, 0, 0, -0.5, 0, 0}));

  // An inverted twin the objective does not use is a row of its own, all zero.
  Fixture g;
  const VarRef x = g.add("x");
  x.invert().value();
  g.model.objective.linear.add_term(x.idx(), 4.0);
  const DenseQubo t = model_to_qubo(g.model).value();
  EXPECT_EQ(t.variable_names, (std::vector<std::string>{"x", "~x"}));
  EXPECT_EQ(t.matrix(), (std::vector<double>{4.0, 0, 0, 0}));
}

// As rows of their own, x and ~x would be free to take values the model cannot (x = ~x), so an
// objective that uses a twin is refused, after the other checks, naming the first one used.
TEST(QuboExportTest, InvertedTwinsInTheObjectiveAreRefused) {
  const std::string refused =
      "unexpected Vtype: the objective uses the inverted binary variable '~a'; run "
      "PyReduceInvertedBinaryPass first";
  for (const bool quadratic : {false, true}) {
    Fixture f;
    const VarRef a = f.add("a"), b = f.add("b");
    const VarRef na = a.invert().value();
    b.invert().value();
    f.model.objective.linear.add_term(a.idx(), 3.0);
    f.model.objective.linear.add_term(b.idx(), -1.0);
    if (quadratic) {
      f.model.objective.quadratic.emplace().entry(na.idx(), b.idx()) = 3.0;
    } else {
      f.model.objective.linear.add_term(na.idx(), 3.0);
    }
    EXPECT_EQ(refusal(f.model), refused);
    f.model.sense = Sense::Max;
    EXPECT_EQ(refusal(f.model), "the model's sense is not Minimize");
    // A zero coefficient uses nothing.
    f.model.sense = Sense::Min;
    if (quadratic) {
      f.model.objective.quadratic->entry(na.idx(), b.idx()) = 0.0;
    } else {
      f.model.objective.linear.biases.entry(na.idx()) = 0.0;
    }
    EXPECT_EQ(refusal(f.model), "accepted");
  }
  Fixture only;
  const VarRef na = only.add("a").invert().value();
  only.model.objective.linear.add_term(na.idx(), 1.0);
  EXPECT_EQ(refusal(only.model), refused);
  const VarRef s = only.add("s", Vtype::Spin);
  only.model.objective.linear.add_term(s.idx(), 1.0);
  EXPECT_EQ(refusal(only.model), refused);
}

TEST(QuboExportTest, EmptyAndConstantModelsAreBinary) {
  const DenseQubo empty = model_to_qubo(Model::with_new_environment(std::nullopt)).value();
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.matrix().empty());
  EXPECT_EQ(empty.vtype, Vtype::Binary);
  EXPECT_EQ(empty.name, "unnamed");

  Fixture f;
  f.add("i", Vtype::Integer);
  f.model.objective.offset = -0.0;
  const DenseQubo constant = model_to_qubo(f.model).value();
  EXPECT_EQ(constant.vtype, Vtype::Binary);
  EXPECT_EQ(constant.matrix(), std::vector<double>{0.0});
  EXPECT_TRUE(std::signbit(constant.offset));  // the constant as stored
}

TEST(QuboExportTest, EntriesAreAssignedInTermOrder) {
  // A square stored as a quadratic entry (only raw stores hold one) replaces the diagonal.
  Fixture f;
  const VarRef x = f.add("x");
  f.model.objective.linear.add_term(x.idx(), 7.0);
  f.model.objective.quadratic.emplace().entry(x.idx(), x.idx()) = 3.0;
  EXPECT_EQ(model_to_qubo(f.model).value().matrix(), std::vector<double>{1.5});
}

TEST(QuboExportTest, ChecksRunInOrder) {
  Fixture f;
  const VarRef x = f.add("x"), s = f.add("s", Vtype::Spin), i = f.add("i", Vtype::Integer);
  Model& m = f.model;
  // A zero higher-order coefficient does not count.
  const std::vector<uint32_t> cube{x.idx(), s.idx(), i.idx()};
  m.objective.higher_order.emplace().entry(cube) = 0.0;
  m.objective.linear.add_term(x.idx(), 1.0);
  EXPECT_EQ(refusal(m), "accepted");

  Model constrained = m;
  constrained.sense = Sense::Max;
  (void)constrained.constraints.add(
      Constraint::create(Expression(m.environment), Comparator::Le, 1.0, "c").value());
  constrained.objective.higher_order->entry(cube) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(refusal(constrained), "the model is not linear or quadratic");
  constrained.objective.higher_order.reset();
  EXPECT_EQ(refusal(constrained), "the model is not unconstrained");
  constrained.constraints = {};
  EXPECT_EQ(refusal(constrained), "the model's sense is not Minimize");

  m.objective.linear.add_term(s.idx(), 1.0);
  EXPECT_EQ(refusal(m), "unexpected Vtype: model's variables must be a single vtype");
  Fixture g;
  g.model.objective.linear.add_term(g.add("n", Vtype::Integer).idx(), 1.0);
  EXPECT_EQ(refusal(g.model), "unexpected Vtype: model's vtype must be binary or spin");
}

}  // namespace
}  // namespace ov
