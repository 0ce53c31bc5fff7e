// The min-value-for-constraint analysis.
#include "transform/analysis/min_value/min_value_analysis.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

// Three binaries with range [0, 1] and one integer bounded only below, so both finite and
// unbounded minima can occur.
struct MinValueTest : ::testing::Test, testing::ModelFixture {
  VarRef a = var("a", Vtype::Binary);
  VarRef b = var("b", Vtype::Binary);
  VarRef c = var("c", Vtype::Binary);
  VarRef up = var("up", Vtype::Integer);  // [0, unbounded)
};

TEST_F(MinValueTest, SmallestValuePerConstraint) {
  // The smallest value puts a and b at 0 and c at 1, giving −3.
  constrain("c1", expr().lin(a, 1).lin(b, 2).lin(c, -3), Comparator::Le, 5);
  // 4 − up falls without limit as up grows, so the minimum is unbounded.
  constrain("c2", expr(4).lin(up, -1), Comparator::Ge, 0);  // unbounded above, negative coefficient
  // 2·up with up at its lower bound 0 gives 0. The right side plays no part in the minimum.
  constrain("c3", expr().lin(up, 2), Comparator::Eq, 1);
  auto values = min_value_for_constraints(model);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ(values->at("c1"), Bound::finite(-3));
  EXPECT_EQ(values->at("c2"), Bound::unbounded());
  EXPECT_EQ(values->at("c3"), Bound::finite(0));
  // Results are keyed by constraint name, and iteration starts at c1.
  EXPECT_EQ(values->begin()->first, "c1");

  PassContext context;
  ASSERT_TRUE(MinValueForConstraintAnalysis().run(model, context.snapshot(), context));
  const auto stored = context.find<MinConstraintValues>("orvela::min-value-for-constraint");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->size(), 3u);
}

TEST_F(MinValueTest, ConstraintsMustBeLinear) {
  constrain("q", expr().lin(a, 1).quad(a, b, 1), Comparator::Le, 1);
  auto quadratic = min_value_for_constraints(model);
  ASSERT_FALSE(quadratic);
  EXPECT_EQ(quadratic.error().display(),
            "external: analysis 'min-value-for-constraint' failed: constraint 'q' contains "
            "quadratic terms. This is not supported, constraints must be linear.");

  // Cleared so that h is the only constraint, and the higher-order message is the one reported.
  model.constraints = {};
  constrain("h", expr().higher({a, b, c}, 2), Comparator::Le, 1);
  auto higher = min_value_for_constraints(model);
  ASSERT_FALSE(higher);
  EXPECT_EQ(higher.error().display(),
            "external: analysis 'min-value-for-constraint' failed: constraint 'h' contains "
            "higher-order terms. This is not supported, constraints must be linear.");
  PassContext context;
  EXPECT_FALSE(MinValueForConstraintAnalysis().run(model, context.snapshot(), context));
  // A failed run stores nothing in the context.
  EXPECT_TRUE(context.empty());
}

}  // namespace
}  // namespace ov
