// The check of infeasible constraints.
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

using testing::text;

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
    EXPECT_NE(context.find<AnalysisMarker>("orvela::check-infeasibile-constraints"), nullptr);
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

TEST_F(CheckInfeasibleTest, RangesMeetRightSidesUnderTheToleranceRule) {
  // A right side that some value of the range meets under evaluation's tolerance rule (default
  // 1e-6) passes; one out of range by more keeps its refusal.
  const VarRef s = var("s", Vtype::Spin);
  const std::string prefix =
      "model is infeasible at check-infeasibile-constraints: constraint 'c' "
      "is infeasible: LHS range cannot satisfy ";
  const struct {
    Expression lhs;
    Comparator comparator;
    double rhs;
    std::string outcome;
  } cases[] = {
      {expr().lin(a, 0.3), Comparator::Eq, 0.1 + 0.2, "ok"},
      {expr().lin(s, -3e-9), Comparator::Le, -3.0000000262e-9, "ok"},
      {expr().lin(a, 1).lin(b, 1), Comparator::Le, -5e-7, "ok"},
      {expr().lin(a, 1).lin(b, 1), Comparator::Le, -2e-6, prefix + "'<= -0.000002'"},
      {expr().lin(a, 1).lin(b, 1), Comparator::Ge, 2.0000005, "ok"},
      {expr().lin(a, 1).lin(b, 1), Comparator::Ge, 2.000002, prefix + "'>= 2.000002'"},
      {expr(1).lin(a, 1), Comparator::Eq, 0.9999995, "ok"},
      {expr(1).lin(a, 1), Comparator::Eq, 2.0000005, "ok"},
      {expr(1).lin(a, 1), Comparator::Eq, 0.999998, prefix + "'== 0.999998'"},
      {expr(1).lin(a, 1), Comparator::Eq, 2.000002, prefix + "'== 2.000002'"},
      // The margin grows with the numbers compared.
      {expr().lin(a, 1e12), Comparator::Ge, 1e12 + 1e-4, "ok"},
      {expr().lin(a, 1e12), Comparator::Ge, 1e12 + 1e-3, prefix + "'>= 1000000000000.001'"},
  };
  for (const auto& [lhs, comparator, rhs, outcome] : cases) {
    EXPECT_EQ(check(lhs, comparator, rhs), outcome) << text(lhs) << " " << rhs;
  }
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
