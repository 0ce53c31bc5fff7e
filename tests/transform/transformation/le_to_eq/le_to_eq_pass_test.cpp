// Le-to-eq-constraints: slack variables, the refusal of non-integral left sides, the artifact
// and the mapping back.
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"
#include "base/number_text.hpp"
#include "core/utils/sqids.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

using testing::names;
using testing::text;

struct LeToEqTest : ::testing::Test, testing::ModelFixture {
  VarRef a = var("a", Vtype::Binary);
  VarRef b = var("b", Vtype::Binary);

  PassContext minima() {
    PassContext context;
    EXPECT_TRUE(MinValueForConstraintAnalysis().run(model, context.snapshot(), context));
    return context;
  }
};

TEST_F(LeToEqTest, SlackPerLessOrEqual) {
  constrain("c1", expr().lin(a, 1).lin(b, 2), Comparator::Le, 2);
  constrain("c2", expr().lin(a, 1), Comparator::Ge, 1);
  const PassContext context = minima();
  auto artifact = LeToEqConstraintsPass().run(model, context);
  ASSERT_TRUE(artifact);
  EXPECT_EQ(text(constraint("c1")), "a + 2 b - slack_c1 == 0");
  EXPECT_EQ(text(constraint("c2")), "a >= 1");
  const VarRef slack = Environment::get(env, "slack_c1").value();
  EXPECT_EQ(slack.vtype().value(), Vtype::Integer);
  EXPECT_EQ(slack.bounds().value(), (Bounds{Bound::finite(0), Bound::finite(2)}));
  // Tagged with the equality-penalty id.
  EXPECT_EQ(artifact->type_tag, "orvela::equality-constraints-to-quadratic-penalty");
  EXPECT_EQ(LeToEqConstraintsArtifact::decode(artifact->data).value().slackvars,
            std::vector<std::string>{"slack_c1"});

  // A second run names its slack by the fallback rule.
  model.constraints = {};
  constrain("c1", expr().lin(a, 1), Comparator::Le, 1);
  const PassContext again = minima();
  EXPECT_EQ(LeToEqConstraintsPass::apply(model, again).value(),
            std::vector<std::string>{"slack_c1_" + sqids_encode(uint64_t{slack.idx()})});
}

TEST_F(LeToEqTest, ConstraintNamesOutsideTheVariableRules) {
  // A constraint name may hold what variable names refuse; its slack's name has each such
  // character (or byte of a broken sequence) replaced by '_', and a derived name that is taken
  // falls back as any other: a_1's slack_a_1 is held by a-1's slack, at index 8.
  const std::pair<std::string, std::string> cases[] = {
      {"R-1", "slack_R_1"},           {"c 1", "slack_c_1"},
      {"a[1]", "slack_a_1_"},         {"\u00e7", "slack__"},
      {"x\u2019y", "slack_x\u2019y"}, {"x\xff-\xe2\x80", "slack_x____"},
      {"a-1", "slack_a_1"},           {"a_1", "slack_a_1_" + sqids_encode(8)},
  };
  std::vector<std::string> expected;
  for (const auto& [name, slack] : cases) {
    constrain(name, expr().lin(a, 1).lin(b, 1), Comparator::Le, 1);
    expected.push_back(slack);
  }
  EXPECT_EQ(LeToEqConstraintsPass::apply(model, minima()).value(), expected);
  EXPECT_EQ(text(constraint("R-1")), "a + b - slack_R_1 == 0");
}

TEST_F(LeToEqTest, UnboundedSmallestValue) {
  const VarRef up = var("up", Vtype::Integer);
  constrain("c", expr().lin(a, 1).lin(up, -1), Comparator::Le, 3);
  ASSERT_TRUE(LeToEqConstraintsPass::apply(model, minima()));
  EXPECT_EQ(Environment::get(env, "slack_c").value().bounds().value(),
            (Bounds{Bound::unbounded(), Bound::finite(3)}));
}

TEST_F(LeToEqTest, SlackRangeHoldsTheLeftSideConstant) {
  // s >= −1 over a spin, after binary-spin: −2b + 1 >= −1, then 2b − 1 <= 1. The slack takes
  // 2b − 1, from −1 to 1; both values of b stay feasible.
  model.constraints.data.insert(
      {"c", Constraint{expr(-1).lin(a, 2), 1.0, Comparator::Le, "c", false}});
  ASSERT_TRUE(LeToEqConstraintsPass::apply(model, minima()));
  EXPECT_EQ(text(constraint("c")), "2 a - slack_c - 1 == 0");
  EXPECT_EQ(Environment::get(env, "slack_c").value().bounds().value(),
            (Bounds{Bound::finite(-1), Bound::finite(1)}));
}

TEST_F(LeToEqTest, SlackRangesFollowTheLeftSideAsItIsNow) {
  // A min-value result computed before a pass rewrote the constraint holds the smallest value of
  // the old left side; the slack is bounded by that of the left side the pass sees.
  const VarRef i = integer("i", -1, 3);
  const VarRef up = var("up", Vtype::Integer);
  const struct {
    const char* what;
    Expression lhs;
    double rhs;
    Bound stale;
    Bounds bounds;
  } cases[] = {
      // i in [1, 3], i <= 3, after integer-to-binary: a + b + 1 (a, b standing for i_b0, i_b1).
      {"integer-to-binary",
       expr(1).lin(a, 1).lin(b, 1),
       3,
       Bound::finite(1),
       {Bound::finite(1), Bound::finite(3)}},
      // A spin s <= 1, after binary-spin: −2a + 1.
      {"binary-spin",
       expr(1).lin(a, -2),
       1,
       Bound::finite(-1),
       {Bound::finite(-1), Bound::finite(1)}},
      // i >= −1, after ge-to-le: −i <= 1.
      {"ge-to-le", expr().lin(i, -1), 1, Bound::finite(-1), {Bound::finite(-3), Bound::finite(1)}},
      // a + b >= 1, after ge-to-le: −a − b <= −1; the old smallest value 0 left an empty range.
      {"ge-to-le, empty before",
       expr().lin(a, -1).lin(b, -1),
       -1,
       Bound::finite(0),
       {Bound::finite(-2), Bound::finite(-1)}},
      // Results below the smallest value now, or Unbounded, widen nothing.
      {"lower",
       expr().lin(a, 1).lin(b, 1),
       2,
       Bound::finite(-5),
       {Bound::finite(0), Bound::finite(2)}},
      {"unbounded",
       expr().lin(a, 1).lin(b, 1),
       2,
       Bound::unbounded(),
       {Bound::finite(0), Bound::finite(2)}},
      {"unbounded now",
       expr().lin(up, -1).lin(a, 1),
       2,
       Bound::finite(0),
       {Bound::unbounded(), Bound::finite(2)}},
  };
  int k = 0;
  const auto check = [&](const char* state) {
    for (const auto& [what, lhs, rhs, stale, bounds] : cases) {
      const std::string name = "c" + std::to_string(k++);
      model.constraints = {};
      model.constraints.data.insert({name, Constraint{lhs, rhs, Comparator::Le, name, false}});
      PassContext context;
      context.insert_value("orvela::min-value-for-constraint", MinConstraintValues{{name, stale}});
      ASSERT_TRUE(LeToEqConstraintsPass::apply(model, context)) << what << state;
      EXPECT_EQ(Environment::get(env, "slack_" + name).value().bounds().value(), bounds)
          << what << state;
    }
  };
  check("");
  // Once a variable is removed, as the rewriting passes remove the ones they replace, the
  // variables are looked up through a position table, or searched when their indices lie too far
  // apart for one.
  const uint32_t gone = var("gone", Vtype::Binary).idx();
  var("kept", Vtype::Binary);
  env.write()->remove_variable(gone);
  check(", after a removal");
  ASSERT_TRUE(env.write()->insert_variable(
      4'000'000'000u,
      Variable{Bounds{Bound::finite(0), Bound::finite(1)}, "far", std::nullopt, Vtype::Binary}));
  ASSERT_FALSE(VariableTable::DenseView(env.read()->variable_map()).complete());
  check(", searched");
}

TEST_F(LeToEqTest, LeftSidesMadeNonlinearSinceTheAnalysisAreRefused) {
  // Only a pass run after the analysis can give a left side these terms: the analysis refuses
  // them.
  const VarRef c = var("c", Vtype::Binary);
  const std::pair<Expression, std::string> cases[] = {
      {expr().lin(a, 1).quad(a, b, -2), "quadratic"},
      {expr().lin(a, 1).higher({a, b, c}, -2), "higher-order"},
  };
  for (const auto& [lhs, kind] : cases) {
    model.constraints = {};
    model.constraints.data.insert({"q", Constraint{lhs, 1.0, Comparator::Le, "q", false}});
    PassContext context;
    context.insert_value("orvela::min-value-for-constraint",
                         MinConstraintValues{{"q", Bound::finite(0)}});
    const size_t before = Environment::len(env);
    auto refused = LeToEqConstraintsPass::apply(model, context);
    ASSERT_FALSE(refused) << kind;
    EXPECT_EQ(refused.error().display(),
              "external: transformation 'le-to-eq-constraints' failed: constraint 'q' contains " +
                  kind + " terms. This is not supported, constraints must be linear.");
    EXPECT_EQ(Environment::len(env), before);
  }
}

TEST_F(LeToEqTest, SlackRangesHoldEveryValueMeetingTheRightSide) {
  // The slack's upper bound is the largest whole value that meets the right side under
  // evaluation's tolerance rule, so that the rewritten model keeps those assignments.
  const struct {
    Expression lhs;
    double rhs;
    Bounds bounds;
  } cases[] = {
      {expr().lin(a, 1).lin(b, 1), 0.9999999, {Bound::finite(0), Bound::finite(1)}},
      {expr().lin(a, 1).lin(b, 1), 1.0000001, {Bound::finite(0), Bound::finite(1)}},
      {expr().lin(a, 1).lin(b, 1), -5e-7, {Bound::finite(0), Bound::finite(0)}},
      // The smallest value lies above the right side, within the tolerance.
      {expr(1).lin(a, 1), 0.9999999, {Bound::finite(1), Bound::finite(1)}},
      {expr().lin(a, -1).lin(b, -1), -2.0000001, {Bound::finite(-2), Bound::finite(-2)}},
  };
  int k = 0;
  for (const auto& [lhs, rhs, bounds] : cases) {
    const std::string name = "c" + std::to_string(k++);
    model.constraints = {};
    model.constraints.data.insert({name, Constraint{lhs, rhs, Comparator::Le, name, false}});
    ASSERT_TRUE(LeToEqConstraintsPass::apply(model, minima())) << text(lhs);
    EXPECT_EQ(Environment::get(env, "slack_" + name).value().bounds().value(), bounds)
        << text(lhs) << " <= " << rhs;
  }
}

TEST_F(LeToEqTest, EmptySlackRangesAreRefused) {
  const auto refusal = [&](Expression lhs, double rhs) {
    model.constraints = {};
    model.constraints.data.insert(
        {"c", Constraint{std::move(lhs), rhs, Comparator::Le, "c", false}});
    const size_t before = Environment::len(env);
    auto ran = LeToEqConstraintsPass::apply(model, minima());
    EXPECT_EQ(Environment::len(env), before);
    return ran ? std::string("ok") : ran.error().display();
  };
  const std::string prefix =
      "external: transformation 'le-to-eq-constraints' failed: constraint 'c' is infeasible: ";
  EXPECT_EQ(refusal(expr().lin(a, 1).lin(b, 1), -1),
            prefix + "its slack variable's range [0, -1] is empty");
  EXPECT_EQ(refusal(expr(2).lin(a, 1), 1), prefix + "its slack variable's range [2, 1] is empty");
  EXPECT_EQ(refusal(expr(1).lin(a, 1), 0.999998),
            prefix + "its slack variable's range [1, 0.999998] is empty");
}

TEST_F(LeToEqTest, Failures) {
  const auto error = [&](const PassContext& context) {
    auto ran = LeToEqConstraintsPass::apply(model, context);
    return ran ? std::string("ok") : ran.error().display();
  };
  EXPECT_EQ(error(PassContext{}), "missing analysis pass 'orvela::min-value-for-constraint'");
  PassContext empty;
  empty.insert_value("orvela::min-value-for-constraint", MinConstraintValues{});
  EXPECT_EQ(error(empty), "ok");  // no constraints
  constrain("c", expr().lin(a, 1), Comparator::Le, 1);
  EXPECT_EQ(error(empty),
            "external: transformation 'le-to-eq-constraints' failed: cache does not "
            "contain an entry for constraint 'c'");
  // A right side that is no whole number, nor within the tolerance of one: the Integer slack's
  // upper bound cannot be whole.
  for (const double rhs : {1.5, -0.5, 1.00001}) {
    model.constraints = {};
    constrain("c", expr().lin(a, 1).lin(b, -1), Comparator::Le, rhs);
    std::string side;
    append_number_text(side, rhs);
    EXPECT_EQ(error(minima()),
              "external: transformation 'le-to-eq-constraints' failed: constraint 'c' has the "
              "right side " +
                  side +
                  ", which is not a whole number: the upper bound of its integer slack variable "
                  "must be whole");
  }
}

// Refusals of the slack itself say which constraint and why: its name and the fallback both
// taken, a smallest value beyond the floating-point range, a min-value result of another kind.
TEST_F(LeToEqTest, SlackRefusalsNameTheConstraint) {
  const VarRef i = integer("i", -1, 1);
  const VarRef k = integer("k", -1, 1);
  const VarRef j = integer("j", 2, 3);
  const uint32_t holder = var("slack_c", Vtype::Binary).idx();
  const std::string fallback = "slack_c_" + sqids_encode(uint64_t{holder});
  var(fallback, Vtype::Binary);
  const auto refusal = [&](Expression lhs, std::optional<PassContext> context = std::nullopt) {
    model.constraints = {};
    constrain("c", std::move(lhs), Comparator::Le, 1);
    const size_t before = Environment::len(env);
    auto ran = LeToEqConstraintsPass::apply(model, context ? *context : minima());
    EXPECT_EQ(Environment::len(env), before);
    return ran ? std::string("ok") : ran.error().display();
  };
  const std::string prefix = "external: transformation 'le-to-eq-constraints' failed: ";
  EXPECT_EQ(refusal(expr().lin(a, 1).lin(b, 1)),
            prefix +
                "le-to-eq-constraints cannot add a slack variable for constraint 'c': the names "
                "'slack_c' and '" +
                fallback + "' are taken");
  const std::string overflow =
      prefix +
      "constraint 'c': the smallest value of its left side overflows the range of 64-bit "
      "floating-point numbers, so its slack variable has no lower bound";
  EXPECT_EQ(refusal(expr().lin(i, -1e308).lin(k, -1e308)), overflow);                // −∞
  EXPECT_EQ(refusal(expr().lin(i, -1e308).lin(k, -1e308).lin(j, 1e308)), overflow);  // NaN
  EXPECT_EQ(refusal(expr().lin(j, 1e308)), overflow);                                // +∞
  PassContext mistyped;
  mistyped.insert_value<double>("orvela::min-value-for-constraint", 1.0);
  EXPECT_EQ(refusal(expr().lin(a, 1), mistyped),
            prefix +
                "the analysis result 'orvela::min-value-for-constraint' is of another kind than "
                "its analysis stores: a pass other than that analysis stored its own result "
                "under that id");
}

// A left side over binary and spin variables is judged over binaries (each spin s as 2 b - 1):
// it takes whole values only when that form's coefficients and constant are whole. Any other is
// held to whole coefficients and constant and no real variable. The refusal names what it found.
TEST_F(LeToEqTest, LeftSidesTakingFractionsAreRefused) {
  const VarRef r = var("r", Vtype::Real, LazyBounds{Bound::finite(0), Bound::finite(1)});
  const VarRef s = var("s", Vtype::Spin);
  const VarRef t = var("t", Vtype::Spin);
  const VarRef i = integer("i", -1, 1);
  const std::string coefficient = "has the coefficient 0.5 on ";
  const std::string spin =
      "has the coefficient 0.5 on the spin variable 's', which is 2 b - 1 "
      "over a binary b: ";
  const std::pair<Expression, std::string> cases[] = {
      // 0.5a + 0.5b <= 1 holds at a = 1, b = 0 (0.5), which no integer slack can match.
      {expr().lin(a, 0.5).lin(b, 0.5), coefficient + "'a', which is not a whole number"},
      {expr().lin(a, 1).lin(r, 1), "holds the real variable 'r'"},
      {expr(0.5).lin(a, 1), "has the constant 0.5 on its left side, which is not a whole number"},
      {expr().lin(s, 0.5),
       spin + "its left side's constant over binaries, -0.5, is not a whole number"},
      {expr(0.25).lin(s, 0.5),
       spin + "its left side's constant over binaries, -0.25, is not a whole number"},
      {expr().lin(s, 0.3),
       "has the coefficient 0.3 on the spin variable 's', which is 2 b - 1 over a binary b: b's "
       "coefficient 0.6 is not a whole number"},
      // b_s + b_t - 0.5: the spins' constant is whole, the left side's own is not.
      {expr(0.5).lin(s, 0.5).lin(t, 0.5),
       "has the constant 0.5 on its left side, which is not a whole number"},
      // With an integer variable the coefficients are held to whole numbers.
      {expr().lin(i, 1).lin(s, 0.5).lin(t, 0.5), coefficient + "'s', which is not a whole number"},
  };
  for (const auto& [lhs, found] : cases) {
    model.constraints = {};
    model.constraints.data.insert({"c", Constraint{lhs, 1.0, Comparator::Le, "c", false}});
    const size_t before = Environment::len(env);
    auto refused = LeToEqConstraintsPass::apply(model, minima());
    ASSERT_FALSE(refused) << text(lhs);
    EXPECT_EQ(refused.error().display(),
              "external: transformation 'le-to-eq-constraints' failed: constraint 'c' " + found +
                  ", and an integer slack variable takes whole values only");
    EXPECT_EQ(Environment::len(env), before);
  }
}

// Left sides whose every value is whole get their slack, bounded by the smallest value.
TEST_F(LeToEqTest, LeftSidesWholeAtEveryPointPass) {
  const VarRef s = var("s", Vtype::Spin);
  const VarRef t = var("t", Vtype::Spin);
  const struct {
    Expression lhs;
    double rhs;
    const char* rewritten;
    Bounds slack;
  } cases[] = {
      {expr().lin(a, 2).lin(s, -1),
       2,
       "2 a - s - slack_c == 0",
       {Bound::finite(-1), Bound::finite(2)}},
      // b_s + b_t - 1 takes -1, 0 and 1.
      {expr().lin(s, 0.5).lin(t, 0.5),
       0,
       "0.5 s + 0.5 t - slack_c == 0",
       {Bound::finite(-1), Bound::finite(0)}},
      // b_s takes 0 and 1; with a binary, 1.5 s + a + 0.5 is 3 b_s + a - 1.
      {expr(0.5).lin(s, 0.5),
       1,
       "0.5 s - slack_c + 0.5 == 0",
       {Bound::finite(0), Bound::finite(1)}},
      {expr(0.5).lin(s, 1.5).lin(a, 1),
       2,
       "a + 1.5 s - slack_c + 0.5 == 0",
       {Bound::finite(-1), Bound::finite(2)}},
  };
  int n = 0;
  for (const auto& [lhs, rhs, rewritten, slack] : cases) {
    // A constraint of its own each: the slacks stay in the environment. The constant stays on
    // the left side, as binary-spin leaves it.
    const std::string name = "c" + std::to_string(n++);
    model.constraints = {};
    model.constraints.data.insert({name, Constraint{lhs, rhs, Comparator::Le, name, false}});
    auto ran = LeToEqConstraintsPass::apply(model, minima());
    ASSERT_TRUE(ran) << text(lhs) << ": " << ran.error().display();
    std::string expected = rewritten;
    expected.replace(expected.find("slack_c"), 7, "slack_" + name);
    EXPECT_EQ(text(constraint(name)), expected);
    EXPECT_EQ(Environment::get(env, ran->front()).value().bounds().value(), slack) << text(lhs);
  }
}

TEST_F(LeToEqTest, BackwardDropsSlacksAndMergesSamples) {
  Solution solution;
  solution.add_binary_column("a", std::vector<double>{1, 1, 0}, std::nullopt).value();
  solution.add_integer_column("slack_c1", std::vector<double>{0, 1, 1}, std::nullopt).value();
  solution.add_binary_column("b", std::vector<double>{0, 0, 1}, std::nullopt).value();
  solution.counts = {2, 3, 1};
  const Solution back =
      LeToEqConstraintsPass::backward({{"slack_c1", "absent"}}, std::move(solution)).value();
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(back.counts, (std::vector<uint64_t>{5, 1}));
  EXPECT_TRUE(LeToEqConstraintsArtifact::decode(LeToEqConstraintsArtifact{}.encode().value())
                  .value()
                  .slackvars.empty());
}

}  // namespace
}  // namespace ov
