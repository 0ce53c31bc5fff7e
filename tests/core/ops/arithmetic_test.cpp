// Additive algebra: sums, scaling, negation, differences and the one-variable forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../environment/fixture.hpp"
#include "core/expression/expression.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Each case is compared through stores(), whose text shows stored zero terms and whether the
// quadratic and higher-order stores are present, so results that are numerically equal can still
// differ here. The expected text puts x, y, s, t, z and r at indices 0 to 5.
TEST(ArithmeticTest, StoredZerosAndPresence) {
  Fixture f;
  struct Case {
    const char* label;
    Expression got;
    std::string expected;
  };
  // Adding x to -x keeps x's bias as a stored 0.0 instead of dropping the term.
  const Expression neg_x = Build(f.env).lin(f.x, -1.0);
  Expression scaled_zero = Build(f.env, 2.0).lin(f.z, 1.0).quad(f.z, f.r, 1.0);
  // Scaling by -0.0 turns the offset 2 into -0.0 and drops the linear and quadratic entries, yet
  // the quadratic store stays present with an empty adjacency.
  scaled_zero.scale(-0.0);
  Expression scaled_inf =
      Build(f.env, 1.0).lin(f.z, 1.0).lin(f.z, -1.0).lin(f.r, 2.0).higher({f.z, f.z, f.z}, 0.0);
  // Scaling by infinity: the offset becomes inf and r's bias 2 becomes inf, while z's cancelled
  // bias and the higher-order zero stay 0.0 rather than becoming NaN.
  scaled_inf.scale(kInf);
  Expression twice = Build(f.env)
                         .lin(f.x, 1.0)
                         .lin(f.y, 1.0)
                         .lin(f.y, -1.0)
                         .quad(f.z, f.r, 1.0)
                         .quad(f.z, f.r, -1.0)
                         .higher({f.z, f.z, f.z}, 0.0);
  // After negating twice, x is back at 1.0 and the higher-order zero survives; the expected text
  // holds no y term and only an empty row for index 4.
  twice = std::move(twice).neg().neg();
  Expression taken = Build(f.env).lin(f.x, 1.0);
  // The target has no quadratic or higher-order store, so it takes the operand's stores whole,
  // zeros included.
  ASSERT_TRUE(taken.add_assign(
      Build(f.env).quad(f.x, f.y, 1.0).quad(f.x, f.y, -1.0).higher({f.z, f.z, f.z}, 0.0)));
  Expression added = Build(f.env).quad(f.s, f.t, 1.0).empty_higher();
  // Here the target already has both stores, so only nonzero entries are added: s*t becomes 1 + 2
  // = 3, while the zero x*y entry and the zero cubic entry are not carried over.
  ASSERT_TRUE(added.add_assign(
      Build(f.env, 0.5).quad(f.x, f.y, 0.0).quad(f.s, f.t, 2.0).higher({f.z, f.z, f.z}, 0.0)));
  // Worked rows: x * inf gives x the bias inf but makes the offset NaN, as 0 * inf is NaN; x - (2
  // + x + 0y) gives offset -2, a stored zero for x and no y term.
  const Case cases[] = {
      {"v - v", f.x.sub_var(f.x).value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 0.0 }]) }, "
       "quadratic: None, higher_order: None"},
      {"e + v cancelling", neg_x.add_var(f.x).value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 0.0 }]) }, "
       "quadratic: None, higher_order: None"},
      {"x * 0", f.x.mul_scalar(0.0).value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([]) }, quadratic: None, higher_order: "
       "None"},
      {"x * inf", f.x.mul_scalar(kInf).value(),
       "offset: NaN, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: inf }]) }, "
       "quadratic: None, higher_order: None"},
      {"-x", f.x.neg().value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: -1.0 }]) }, "
       "quadratic: None, higher_order: None"},
      {"scale by -0", scaled_zero,
       "offset: -0.0, linear: Linear { biases: Neighborhood([]) }, quadratic: Some(Quadratic { "
       "adj: [] }), higher_order: None"},
      {"scale by inf keeps zeros", scaled_inf,
       "offset: inf, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 4, bias: 0.0 }, "
       "OneVarTerm { idx: 5, bias: inf }]) }, "
       "quadratic: None, higher_order: Some(HigherOrder { entries: {\"4-4-4\": 0.0} })"},
      {"neg twice", twice,
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 1.0 }]) }, "
       "quadratic: Some(Quadratic { adj: [TwoVarTerm { idx: 4, neighborhood: Neighborhood([]) }] "
       "}), "
       "higher_order: Some(HigherOrder { entries: {\"4-4-4\": 0.0} })"},
      {"store taken over whole", taken,
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 1.0 }]) }, "
       "quadratic: Some(Quadratic { adj: [TwoVarTerm { idx: 0, neighborhood: "
       "Neighborhood([OneVarTerm { idx: 1, bias: 0.0 }]) }] }), "
       "higher_order: Some(HigherOrder { entries: {\"4-4-4\": 0.0} })"},
      {"nonzero entries added", added,
       "offset: 0.5, linear: Linear { biases: Neighborhood([]) }, "
       "quadratic: Some(Quadratic { adj: [TwoVarTerm { idx: 2, neighborhood: "
       "Neighborhood([OneVarTerm { idx: 3, bias: 3.0 }]) }] }), "
       "higher_order: Some(HigherOrder { entries: {} })"},
      {"v - w", f.x.sub_var(f.y).value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 1.0 }, "
       "OneVarTerm { idx: 1, bias: -1.0 }]) }, "
       "quadratic: None, higher_order: None"},
      {"v - e", f.x.sub_expr(Build(f.env, 2.0).lin(f.x, 1.0).lin(f.y, 0.0)).value(),
       "offset: -2.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 0.0 }]) }, "
       "quadratic: None, higher_order: None"},
      {"e - v", Expression(Build(f.env).lin(f.y, 3.0)).sub_var(f.z).value(),
       "offset: 0.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 1, bias: 3.0 }, "
       "OneVarTerm { idx: 4, bias: -1.0 }]) }, "
       "quadratic: None, higher_order: None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(stores(c.got), c.expected);
  }
  // x - x is not equal to an empty expression under is_equal, though the only difference in its
  // stores is the stored zero bias.
  EXPECT_FALSE(f.x.sub_var(f.x)->is_equal(Expression(f.env)).value());
}

// Scaling by zero makes a finite offset 0.0 but an infinite or NaN offset NaN, as inf * 0 is NaN.
TEST(ArithmeticTest, ScaleOffsets) {
  Fixture f;
  for (const auto& [offset, factor] :
       std::vector<std::pair<double, double>>{{kInf, 0.0}, {kNan, 0.0}, {3.0, 0.0}}) {
    Expression e(f.env, offset);
    e.scale(factor);
    if (std::isfinite(offset)) {
      EXPECT_EQ(e.offset, 0.0);
    } else {
      EXPECT_TRUE(std::isnan(e.offset));
    }
  }
  Expression nan_factor = Build(f.env).lin(f.x, 2.0);
  // A NaN factor spreads into every bias.
  nan_factor.scale(kNan);
  EXPECT_TRUE(std::isnan(nan_factor.linear.get(0)));
  Expression absent = Build(f.env).lin(f.x, 2.0);
  // Scaling never creates a store that was absent.
  absent.scale(0.0);
  EXPECT_FALSE(absent.quadratic.has_value());
  EXPECT_FALSE(absent.higher_order.has_value());
}

TEST(ArithmeticTest, SubKeepsLeftZerosAndTakesNegatedRightStores) {
  Fixture f;
  const Expression left = Build(f.env, 1.0).lin(f.x, 1.0).lin(f.x, -1.0);
  const Expression right =
      Build(f.env, 2.0).quad(f.z, f.r, 2.0).quad(f.x, f.y, 0.0).higher({f.z, f.z, f.z}, 0.0);
  // left - right keeps left's stored zero for x and takes right's quadratic store negated: z*r
  // becomes -2, the zero x*y entry leaves only an empty row for index 0, and the cubic zero
  // becomes -0.0. The offset is 1 - 2 = -1.
  const Expression diff = left.sub(right).value();
  EXPECT_EQ(
      stores(diff),
      "offset: -1.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 0.0 }]) }, "
      "quadratic: Some(Quadratic { adj: [TwoVarTerm { idx: 0, neighborhood: Neighborhood([]) }, "
      "TwoVarTerm { idx: 4, neighborhood: Neighborhood([OneVarTerm { idx: 5, bias: -2.0 }]) }] }), "
      "higher_order: Some(HigherOrder { entries: {\"4-4-4\": -0.0} })");
  // sub builds a new expression; neither operand is changed.
  EXPECT_TRUE(left.linear.get(0) == 0.0 && right.offset == 2.0);  // operands unchanged
}

// Every binary form rejects operands from another environment with the same message, and the
// failed add_assign leaves the target's debug text as it was.
TEST(ArithmeticTest, ChecksAndTheirOrder) {
  Fixture f;
  Fixture g;
  Expression target = Build(f.env, 1.0).lin(f.x, 1.0);
  const std::string before = target.fmt_debug();
  const char* kDifferent = "different environments encountered";
  EXPECT_EQ(target.add_assign(Build(g.env).lin(g.x, 1.0)).error().display(), kDifferent);
  EXPECT_EQ(target.fmt_debug(), before);
  EXPECT_EQ(target.sub(Expression(g.env)).error().display(), kDifferent);
  EXPECT_EQ(target.add_var(g.x).error().display(), kDifferent);
  EXPECT_EQ(target.sub_var(g.x).error().display(), kDifferent);
  EXPECT_EQ(g.x.sub_expr(target).error().display(), kDifferent);
  // Index 4 is z in each fixture; removing it in both makes z missing on both sides, yet sub_var
  // of the two still reports the environment mismatch.
  f.env.write()->remove_variable(4);
  g.env.write()->remove_variable(4);
  // The environment is compared before existence.
  EXPECT_EQ(f.z.sub_var(g.z).error().display(), kDifferent);
  // Within one environment each form checks the variable on either side and reports it missing by
  // index; none of these failures changes the target.
  const char* kMissing = "variable does not exist: 4";
  EXPECT_EQ(f.z.check_exists().error().display(), kMissing);
  EXPECT_EQ(target.add_var(f.z).error().display(), kMissing);
  EXPECT_EQ(target.sub_var(f.z).error().display(), kMissing);
  EXPECT_EQ(f.z.sub_expr(target).error().display(), kMissing);
  EXPECT_EQ(f.z.mul_scalar(2.0).error().display(), kMissing);
  EXPECT_EQ(f.z.neg().error().display(), kMissing);
  EXPECT_EQ(f.z.sub_var(f.x).error().display(), kMissing);
  EXPECT_EQ(f.x.sub_var(f.z).error().display(), kMissing);
  EXPECT_EQ(target.fmt_debug(), before);
}

}  // namespace
}  // namespace ov
