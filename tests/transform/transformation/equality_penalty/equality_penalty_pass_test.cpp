// Equality-constraints-to-quadratic-penalty.
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../../../base/interrupt_scope.hpp"
#include "../../model_fixture.hpp"

namespace ov {
namespace {

using testing::text;

struct PenaltyTest : ::testing::Test, testing::ModelFixture {
  VarRef a = var("a", Vtype::Binary);
  VarRef b = var("b", Vtype::Binary);

  static PassContext max_bias(double m) {
    PassContext context;
    context.insert_value<double>("orvela::max-bias", m);
    return context;
  }
};

TEST_F(PenaltyTest, SquaredDifferenceWeighted) {
  // max-bias 0: weight 1; 2 × (a + b − 1)² = 4ab − 2a − 2b + 2 over binaries.
  constrain("c", expr().lin(a, 1).lin(b, 1), Comparator::Eq, 1);
  const EqualityConstraintsToQuadraticPenaltyPass pass(2.0);
  auto artifact = pass.run(model, max_bias(0.0));
  ASSERT_TRUE(artifact);
  EXPECT_EQ(*artifact, (ErasedArtifact{"orvela::equality-constraints-to-quadratic-penalty", {}}));
  EXPECT_EQ(text(model.objective), "4 a b - 2 a - 2 b + 2");
  EXPECT_TRUE(model.constraints.empty());

  model.objective = expr().lin(a, 1);
  constrain("c", expr().lin(a, 1), Comparator::Eq, 0);
  ASSERT_TRUE(EqualityConstraintsToQuadraticPenaltyPass::apply(model, max_bias(3.0), 0.5));
  EXPECT_EQ(text(model.objective), "2.5 a");  // a + 1.5 a²
}

TEST_F(PenaltyTest, MaximisingModelsArePenalisedDownwards) {
  // Max a + b with a + b == 1: the violations (0, 0) and (1, 1) must score below the feasible 1.
  model.sense = Sense::Max;
  model.objective = expr().lin(a, 1).lin(b, 1);
  constrain("c", expr().lin(a, 1).lin(b, 1), Comparator::Eq, 1);
  ASSERT_TRUE(EqualityConstraintsToQuadraticPenaltyPass::apply(model, max_bias(1.0), 10.0));
  EXPECT_EQ(text(model.objective), "-20 a b + 11 a + 11 b - 10");
  EXPECT_EQ(model.sense, Sense::Max);
}

TEST_F(PenaltyTest, InequalitiesStopTheRun) {
  constrain("c1", expr().lin(a, 1), Comparator::Eq, 1);
  constrain("c2", expr().lin(b, 1), Comparator::Le, 1);
  constrain("c3", expr().lin(b, 1), Comparator::Eq, 0);
  auto failed = EqualityConstraintsToQuadraticPenaltyPass::apply(model, max_bias(1.0), 1.0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            "external: transformation 'equality-constraints-to-quadratic-penalty' failed: cannot "
            "move inequality constraints to objective. Transform inequality constraints to "
            "equality constraints first.");
  EXPECT_EQ(text(model.objective), "-a + 1");
  ASSERT_EQ(model.constraints.size(), 2u);
  EXPECT_EQ(model.constraints.data.begin()->first, "c2");
}

// A stop at any poll is reported as such and leaves a model that is dropped as it is: nothing is
// written back. A whole run on a fresh copy gives the penalties.
TEST_F(PenaltyTest, InterruptedRunsStopAtEveryPoll) {
  std::mt19937 rng(5);
  std::vector<VarRef> xs;
  for (int i = 0; i < 60; ++i) xs.push_back(var("x" + std::to_string(i), Vtype::Binary));
  model.objective = expr(0.5).lin(xs[0], 1).quad(xs[1], xs[2], 2);
  for (int c = 0; c < 400; ++c) {
    Expr lhs = expr();
    for (int k = 0; k < 8; ++k) lhs.lin(xs[rng() % xs.size()], 1.0 + rng() % 5);
    constrain("c" + std::to_string(c), lhs, Comparator::Eq, 1 + rng() % 7);
  }
  const Model original = model.clone();
  ASSERT_TRUE(EqualityConstraintsToQuadraticPenaltyPass::apply(model, max_bias(1.5), 0.5));
  const std::string expected = model.objective.fmt_debug();
  EXPECT_TRUE(model.constraints.empty());
  for (int polls = 1;; ++polls) {
    Model stopped = original.clone();
    testing::InterruptAfter stop(polls);
    auto applied = EqualityConstraintsToQuadraticPenaltyPass::apply(stopped, max_bias(1.5), 0.5);
    if (applied) {
      EXPECT_GT(polls, 3);
      EXPECT_EQ(stopped.objective.fmt_debug(), expected);
      break;
    }
    EXPECT_EQ(std::move(applied).error().into_error().kind(), ErrorKind::Interrupted);
  }
}

TEST_F(PenaltyTest, ScalingZeroAndMissingWeight) {
  model.objective = expr(1).lin(a, 1);
  constrain("c", expr().lin(a, 1).lin(b, 1), Comparator::Eq, 1);
  EXPECT_EQ(
      EqualityConstraintsToQuadraticPenaltyPass::apply(model, PassContext{}, 1.0).error().display(),
      "missing analysis pass 'orvela::max-bias'");
  // A result of another kind under the id (what a Python-defined pass may store) is no missing
  // one: the pass refuses it in its own name.
  PassContext mistyped;
  mistyped.insert_value<std::string>("orvela::max-bias", "3");
  EXPECT_EQ(
      EqualityConstraintsToQuadraticPenaltyPass::apply(model, mistyped, 1.0).error().display(),
      "external: transformation 'equality-constraints-to-quadratic-penalty' failed: the analysis "
      "result 'orvela::max-bias' is of another kind than its analysis stores: a pass other than "
      "that analysis stored its own result under that id");
  EXPECT_EQ(model.constraints.size(), 1u);
  ASSERT_TRUE(EqualityConstraintsToQuadraticPenaltyPass::apply(model, max_bias(2.0), 0.0));
  EXPECT_TRUE(model.constraints.empty());
  EXPECT_EQ(text(model.objective), "a + 1");
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The pass against the plain expression algebra on random models: the same objective stores,
// bit for bit (sums of penalties in collection order, twins, spins and integers included).
TEST(PenaltyAlgebraTest, MatchesProductAndSumOfExpressions) {
  std::mt19937_64 rng(11);
  const double coefficients[] = {1, -1, 0.5, 3, -0.25, 0.1, 2};
  for (int round = 0; round < 200; ++round) {
    testing::ModelFixture f;
    // Unused variables in every other round: the sum's rows are then looked up by hash.
    if (round % 2 == 1) {
      for (int i = 0; i < 1000; ++i) f.var("unused" + std::to_string(i), Vtype::Real);
    }
    std::vector<VarRef> vars;
    for (int i = 0; i < 6; ++i) {
      const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
      vars.push_back(f.var("v" + std::to_string(i), types[rng() % 4]));
      if (vars.back().vtype().value() == Vtype::Binary)
        vars.push_back(vars.back().invert().value());
    }
    const auto coef = [&] { return coefficients[rng() % std::size(coefficients)]; };
    Expression objective = f.expr(coef());
    for (int k = 0; k < 4; ++k) objective.linear.add_term(vars[rng() % vars.size()].idx(), coef());
    if (rng() % 2 == 0) {
      objective.quadratic.emplace();
      objective.quadratic->entry(vars[0].idx(), vars[1].idx()) = coef();
    }
    f.model.objective = objective;
    Expression expected = objective.clone();
    const double factor = 2.0 * 0.75;
    for (int c = 0; c < 3; ++c) {
      Expression lhs(f.env, rng() % 3 == 0 ? coef() : 0.0);
      for (int k = 0; k < 5; ++k) lhs.linear.add_term(vars[rng() % vars.size()].idx(), coef());
      const double rhs = coef();
      f.model.constraints.data.insert(
          {"c" + std::to_string(c), Constraint{lhs, rhs, Comparator::Eq, "c", false}});
      Expression d = lhs.clone();
      d.offset = d.offset - rhs;
      Expression p = d.clone();
      ASSERT_TRUE(p.mul_assign(d));
      p.scale(factor);
      ASSERT_TRUE(expected.add_assign(p));
    }
    PassContext context;
    context.insert_value<double>("orvela::max-bias", 2.0);
    ASSERT_TRUE(EqualityConstraintsToQuadraticPenaltyPass::apply(f.model, context, 0.75));
    EXPECT_EQ(f.model.objective.fmt_debug(), expected.fmt_debug()) << round;
  }
}

}  // namespace
}  // namespace ov
