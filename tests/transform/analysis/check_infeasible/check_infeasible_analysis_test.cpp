// The check of infeasible constraints.
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

struct CheckInfeasibleTest : ::testing::Test, testing::ModelFixture {
  VarRef a = var("a", Vtype::Binary);
  VarRef b = var("b", Vtype::Binary);
  VarRef up = var("up", Vtype::Integer);

  std::string check(Expression lhs, Comparator comparator, double rhs) {
    model.constraints = {};
    // Inserted as given: a left side may hold a constant after a pass.
    model.constraints.data.insert({"c", Constraint{std::move(lhs), rhs, comparator, "c", false}});
    PassContext context;
    auto ran = CheckInfeasibleConstraintsAnalysis().run(model, context.snapshot(), context);
    if (!ran) return std::move(ran).error().into_error().display();
    EXPECT_TRUE(context.get<AnalysisMarker>("orvela::check-infeasibile-constraints"));
    return "ok";
  }
};

TEST_F(CheckInfeasibleTest, LinearRanges) {
  const std::string prefix =
      "model is infeasible at check-infeasibile-constraints: constraint 'c' "
      "is infeasible: LHS range cannot satisfy ";
  EXPECT_EQ(check(expr().lin(a, 1).lin(b, 1), Comparator::Ge, 3), prefix + "'>= 3'");
  EXPECT_EQ(check(expr().lin(a, 1).lin(b, 1), Comparator::Eq, 2), "ok");
  EXPECT_EQ(check(expr().lin(a, 1).lin(b, 1), Comparator::Eq, 2.5), prefix + "'== 2.5'");
  EXPECT_EQ(check(expr().lin(a, 1).lin(b, 1), Comparator::Le, -1), prefix + "'<= -1'");
  EXPECT_EQ(check(expr().lin(a, 1).lin(b, 1), Comparator::Le, 0), "ok");
  // Unbounded above: an equality passes even when its smallest value exceeds the right side.
  EXPECT_EQ(check(expr().lin(a, 1).lin(up, 1), Comparator::Eq, -5), "ok");
  EXPECT_EQ(check(expr().lin(up, 1), Comparator::Le, -5), prefix + "'<= -5'");
}

TEST_F(CheckInfeasibleTest, LeftSideConstantsCount) {
  // 2a − 1 (a spin rewritten over a binary) ranges over [−1, 1].
  const std::string prefix =
      "model is infeasible at check-infeasibile-constraints: constraint 'c' "
      "is infeasible: LHS range cannot satisfy ";
  EXPECT_EQ(check(expr(-1).lin(a, 2), Comparator::Le, -1), "ok");
  EXPECT_EQ(check(expr(-1).lin(a, 2), Comparator::Le, -2), prefix + "'<= -2'");
  EXPECT_EQ(check(expr(-1).lin(a, 2), Comparator::Ge, 1), "ok");
  EXPECT_EQ(check(expr(-1).lin(a, 2), Comparator::Ge, 2), prefix + "'>= 2'");
  EXPECT_EQ(check(expr(3).lin(a, 1), Comparator::Eq, 4), "ok");
  EXPECT_EQ(check(expr(3).lin(a, 1), Comparator::Eq, 1), prefix + "'== 1'");
}

TEST_F(CheckInfeasibleTest, NonlinearConstraintsPass) {
  // a·b >= 1 is feasible (a = b = 1) though its linear terms alone sum to 0.
  EXPECT_EQ(check(expr().quad(a, b, 1), Comparator::Ge, 1), "ok");
  EXPECT_EQ(check(expr().lin(a, 1).higher({a, b, up}, 1), Comparator::Eq, 5), "ok");
  // A stored zero is no quadratic term.
  EXPECT_NE(check(expr().lin(a, 1).quad(a, b, 0.0), Comparator::Ge, 2), "ok");
}

}  // namespace
}  // namespace ov
