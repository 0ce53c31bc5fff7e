// The operators between an expression source or a variable and an operand: results against the
// expression algebra, in-place edits of a source (itself as operand included), and the checks.
#include "core/ops/operand_arithmetic.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

// e = 2 + 3x and g = 1 + y as sources; z (integer) as the variable operand.
struct Operands : Fixture {
  // e and g are expression sources; the operands wrap g, the variable z, the number 0.5, and e
  // itself, so that e can be combined with its own source.
  ExprSource e = ExprSource::make(Build(env, 2.0).lin(x, 3.0));
  ExprSource g = ExprSource::make(Build(env, 1.0).lin(y, 1.0));
  Operand expr{g};
  Operand var{z};
  Operand num{0.5};
  Operand self{e};
};

// got is a Result, so a failed call stops the case in check instead of comparing a value that does
// not exist.
struct Case {
  const char* label;
  Result<Expression> got;
  Expression expected;
};

// Stores are compared as text, so stored zeros and store presence must match as well as the
// values.
void check(const Case& c) {
  SCOPED_TRACE(c.label);
  ASSERT_TRUE(c.got.has_value());
  EXPECT_EQ(stores(*c.got), stores(c.expected));
}

TEST(OperandArithmeticTest, NewExpressionsFromASource) {
  Operands f;
  const Expression e = f.e.to_expression();
  // Products and the power are checked against the expression algebra run on clones of e, so e
  // itself stays 2 + 3x.
  Expression e_times_z = e.clone();
  ASSERT_TRUE(e_times_z.mul_var(f.z));
  Expression e_squared = e.clone();
  ASSERT_TRUE(e_squared.mul_assign(e));
  Expression e_cubed = e.clone();
  ASSERT_TRUE(e_cubed.pow_assign(3));
  // Sums and differences are written out by hand, e.g. e + g = (2 + 3x) + (1 + y) = 3 + 3x + y and
  // the reversed g - e = -1 - 3x + y; e * 0.5 = 1 + 1.5x.
  const Case cases[] = {
      {"e + g", source_add(f.e, f.expr), Build(f.env, 3.0).lin(f.x, 3.0).lin(f.y, 1.0)},
      {"e + z", source_add(f.e, f.var), Build(f.env, 2.0).lin(f.x, 3.0).lin(f.z, 1.0)},
      {"e + 0.5", source_add(f.e, f.num), Build(f.env, 2.5).lin(f.x, 3.0)},
      {"e + e", source_add(f.e, f.self), Build(f.env, 4.0).lin(f.x, 6.0)},
      {"e - g", source_sub(f.e, f.expr), Build(f.env, 1.0).lin(f.x, 3.0).lin(f.y, -1.0)},
      {"e - z", source_sub(f.e, f.var), Build(f.env, 2.0).lin(f.x, 3.0).lin(f.z, -1.0)},
      {"e - 0.5", source_sub(f.e, f.num), Build(f.env, 1.5).lin(f.x, 3.0)},
      {"g - e", source_rsub(f.e, f.expr), Build(f.env, -1.0).lin(f.x, -3.0).lin(f.y, 1.0)},
      {"z - e", source_rsub(f.e, f.var), Build(f.env, -2.0).lin(f.x, -3.0).lin(f.z, 1.0)},
      {"0.5 - e", source_rsub(f.e, f.num), Build(f.env, -1.5).lin(f.x, -3.0)},
      {"e * z", source_mul(f.e, f.var), e_times_z},
      {"e * 0.5", source_mul(f.e, f.num), Build(f.env, 1.0).lin(f.x, 1.5)},
      {"e * e", source_mul(f.e, f.self), e_squared},
      {"-e", source_neg(f.e), Build(f.env, -2.0).lin(f.x, -3.0)},
      {"e ** 3", source_pow(f.e, 3), e_cubed},
  };
  // Every case only reads e and g, which the next two checks confirm.
  for (const Case& c : cases) check(c);
  // No operator changes its source or operand.
  EXPECT_EQ(stores(f.e.to_expression()), stores(Build(f.env, 2.0).lin(f.x, 3.0)));
  EXPECT_EQ(stores(f.g.to_expression()), stores(Build(f.env, 1.0).lin(f.y, 1.0)));
}

TEST(OperandArithmeticTest, NewExpressionsLedByAVariable) {
  Operands f;
  const Operand other{f.y};
  // The variable leads: x + e = x + 2 + 3x = 2 + 4x, x - e = -2 - 2x and e - x = 2 + 2x; z * e
  // must equal the source-side product e * z.
  const Case cases[] = {
      {"x + y", variable_add(f.x, other), Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0)},
      {"x + e", variable_add(f.x, f.self), Build(f.env, 2.0).lin(f.x, 4.0)},
      {"x + 0.5", variable_add(f.x, f.num), Build(f.env, 0.5).lin(f.x, 1.0)},
      {"x - y", variable_sub(f.x, other), Build(f.env).lin(f.x, 1.0).lin(f.y, -1.0)},
      {"x - e", variable_sub(f.x, f.self), Build(f.env, -2.0).lin(f.x, -2.0)},
      {"x - 0.5", variable_sub(f.x, f.num), Build(f.env, -0.5).lin(f.x, 1.0)},
      {"y - x", variable_rsub(f.x, other), Build(f.env).lin(f.x, -1.0).lin(f.y, 1.0)},
      {"e - x", variable_rsub(f.x, f.self), Build(f.env, 2.0).lin(f.x, 2.0)},
      {"0.5 - x", variable_rsub(f.x, f.num), Build(f.env, 0.5).lin(f.x, -1.0)},
      {"x * y", variable_mul(f.x, other), f.x.mul_var(f.y).value()},
      {"z * e", variable_mul(f.z, f.self), source_mul(f.e, f.var).value()},
      {"x * 0.5", variable_mul(f.x, f.num), Build(f.env).lin(f.x, 0.5)},
  };
  for (const Case& c : cases) check(c);
}

TEST(OperandArithmeticTest, InPlaceOnTheSource) {
  Operands f;
  // Each edit acts on the running value: 2 + 3x plus g is 3 + 3x + y, minus z adds -z, and times
  // 0.5 gives 1.5 + 1.5x + 0.5y - 0.5z.
  ASSERT_TRUE(source_add_assign(f.e, f.expr));
  ASSERT_TRUE(source_sub_assign(f.e, f.var));
  ASSERT_TRUE(source_mul_assign(f.e, f.num));
  EXPECT_EQ(stores(f.e.to_expression()),
            stores(Build(f.env, 1.5).lin(f.x, 1.5).lin(f.y, 0.5).lin(f.z, -0.5)));
  // Adding x with weight -1 moves x's bias from 1.5 to 0.5.
  ASSERT_TRUE(source_add_variable(f.e, f.x, -1.0));
  EXPECT_EQ(f.e.to_expression().linear.get(f.x.idx()), 0.5);
  // Squaring g in place must match source_pow on a fresh copy of g's old value.
  ASSERT_TRUE(source_pow_assign(f.g, 2));
  EXPECT_EQ(stores(f.g.to_expression()),
            stores(source_pow(ExprSource::make(Build(f.env, 1.0).lin(f.y, 1.0)), 2).value()));
}

// Adding or subtracting an expression in place is adding it or its negation, whatever its
// stores hold.
TEST(OperandArithmeticTest, InPlaceSumsAreAddingTheOperandOrItsNegation) {
  Operands f;
  // The operands cover an offset, a term that cancels the target's 3x, a stored zero, several
  // terms and a quadratic store.
  const Expression operands[] = {
      Build(f.env, 1.0).lin(f.y, 1.0),                 // one term and an offset
      Build(f.env, -0.0).lin(f.x, -3.0),               // one term cancelling a stored one
      Build(f.env).lin(f.y, 0.0),                      // one stored zero
      Build(f.env, 1.0).lin(f.y, 1.0).lin(f.z, -2.0),  // several terms
      Build(f.env).lin(f.y, 1.0).quad(f.x, f.y, 2.0),  // a quadratic store
  };
  for (const bool subtract : {false, true}) {
    for (const Expression& o : operands) {
      SCOPED_TRACE(std::string(subtract ? "-= " : "+= ") + o.fmt_debug());
      // A fresh target per case, so each edit starts from 2 + 3x.
      const ExprSource target = ExprSource::make(Build(f.env, 2.0).lin(f.x, 3.0));
      Expression expected = target.to_expression();
      // The expected value is the target plus the operand or its negation through add_assign, so
      // stored zeros and store presence follow the expression algebra.
      ASSERT_TRUE(expected.add_assign(subtract ? o.clone().neg() : o.clone()));
      const Operand operand{ExprSource::make(o.clone())};
      ASSERT_TRUE(subtract ? source_sub_assign(target, operand)
                           : source_add_assign(target, operand));
      EXPECT_EQ(stores(target.to_expression()), stores(expected));
      // The same read where the operand lies.
      const ExprSource direct = ExprSource::make(Build(f.env, 2.0).lin(f.x, 3.0));
      // source_add_expression with sign 1 or -1 must give the same stores as the operand route.
      ASSERT_TRUE(source_add_expression(direct, o, subtract ? -1.0 : 1.0));
      EXPECT_EQ(stores(direct.to_expression()), stores(expected));
    }
  }
  Fixture other;
  const Expression foreign_expr = Build(other.env, 1.0).lin(other.x, 1.0);
  const Operand foreign{ExprSource::make(foreign_expr.clone())};
  // From another environment, both in-place sums and source_add_expression with either sign fail
  // with DifferentEnvironments, and e is left as it was.
  EXPECT_EQ(source_add_assign(f.e, foreign).error().kind(), ErrorKind::DifferentEnvironments);
  EXPECT_EQ(source_sub_assign(f.e, foreign).error().kind(), ErrorKind::DifferentEnvironments);
  for (const double sign : {1.0, -1.0}) {
    EXPECT_EQ(source_add_expression(f.e, foreign_expr, sign).error().kind(),
              ErrorKind::DifferentEnvironments);
  }
  EXPECT_EQ(stores(f.e.to_expression()), stores(Build(f.env, 2.0).lin(f.x, 3.0)));
}

TEST(OperandArithmeticTest, InPlaceWithItselfUsesTheValueBeforeTheCall) {
  Operands f;
  // e += e doubles the value from before the call, giving 4 + 6x.
  ASSERT_TRUE(source_add_assign(f.e, f.self));
  EXPECT_EQ(stores(f.e.to_expression()), stores(Build(f.env, 4.0).lin(f.x, 6.0)));
  ASSERT_TRUE(source_sub_assign(f.e, f.self));
  // e -= e then subtracts 4 + 6x from itself; x's bias remains as a stored zero, which the
  // expected value builds from 6 and -6.
  EXPECT_EQ(stores(f.e.to_expression()), stores(Build(f.env, 0.0).lin(f.x, 6.0).lin(f.x, -6.0)));
  const ExprSource h = ExprSource::make(Build(f.env, 1.0).lin(f.z, 2.0));
  const Expression before = h.to_expression();
  Expression squared = before.clone();
  ASSERT_TRUE(squared.mul_assign(before));
  // Multiplying h by itself gives the square of h's value before the call.
  ASSERT_TRUE(source_mul_assign(h, Operand{h}));
  EXPECT_EQ(stores(h.to_expression()), stores(squared));
}

TEST(OperandArithmeticTest, InPlaceOnAModelObjective) {
  Operands f;
  Shared<Model> model = Shared<Model>::make(Model::create("m", Sense::Min, f.env));
  // A source over a shared model edits the model's objective in place, which is read back through
  // the model.
  const ExprSource objective(model);
  ASSERT_TRUE(source_add_assign(objective, f.self));
  ASSERT_TRUE(source_add_variable(objective, f.y, 1.0));
  EXPECT_EQ(stores(model.read()->objective), stores(Build(f.env, 2.0).lin(f.x, 3.0).lin(f.y, 1.0)));
}

TEST(OperandArithmeticTest, FailuresLeaveTheSourceUnchanged) {
  Operands f;
  Fixture other;
  const Expression before = f.e.to_expression();
  // Maps a result to ok or to its error kind name, so an unexpected success shows up as a text
  // mismatch.
  auto kind = [](const auto& result) {
    return result ? std::string("ok") : std::string(error_kind_name(result.error().kind()));
  };
  const std::string different(error_kind_name(ErrorKind::DifferentEnvironments));
  // Each call mixing in a variable, a variable operand or a source from the other environment
  // reports DifferentEnvironments.
  EXPECT_EQ(kind(source_add_variable(f.e, other.x, 1.0)), different);
  EXPECT_EQ(kind(source_add_assign(f.e, Operand{other.y})), different);
  EXPECT_EQ(kind(source_add(f.e, Operand{ExprSource::make(Build(other.env).lin(other.x, 1.0))})),
            different);
  EXPECT_EQ(kind(variable_add(f.x, Operand{other.x})), different);
  // After r is removed, r on either side of a sum, in an in-place difference or leading a product
  // is reported missing; r is not in e, and e is unchanged at the end.
  f.env.write()->remove_variable(f.r.idx());
  const std::string gone(error_kind_name(ErrorKind::VariableNotExisting));
  EXPECT_EQ(kind(source_add_variable(f.e, f.r, 1.0)), gone);
  EXPECT_EQ(kind(source_sub_assign(f.e, Operand{f.r})), gone);
  EXPECT_EQ(kind(variable_add(f.r, f.num)), gone);
  EXPECT_EQ(kind(variable_add(f.x, Operand{f.r})), gone);
  EXPECT_EQ(kind(variable_mul(f.r, f.self)), gone);
  EXPECT_EQ(stores(f.e.to_expression()), stores(before));
}

}  // namespace
}  // namespace ov
