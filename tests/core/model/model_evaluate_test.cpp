// Tests of model evaluation on solutions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "../../base/interrupt_scope.hpp"
#include "core/expression/evaluate.hpp"
#include "core/model/model.hpp"
#include "core/model/tolerance.hpp"

namespace ov {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixture with an environment and an empty minimizing model on it. env_ is declared first, so it
// exists when model_ is built.
class ModelEvaluateTest : public ::testing::Test {
 protected:
  uint32_t add(const char* name, Vtype vtype, std::optional<LazyBounds> bounds = std::nullopt) {
    // Returns the new variable's index, which the expression helper and the tests use directly.
    return Environment::add_variable(env_, name, vtype, bounds)->idx();
  }
  Expression linear(std::initializer_list<std::pair<uint32_t, double>> terms, double offset = 0.0) {
    Expression e(env_, offset);
    for (const auto& [idx, c] : terms) e.linear.add_term(idx, c);
    return e;
  }
  void constrain(const char* name, Expression lhs, Comparator cmp, double rhs) {
    // ASSERT in a void helper only ends the helper, not the calling test.
    ASSERT_TRUE(model_.constraints.add(*Constraint::create(std::move(lhs), cmp, rhs, name)));
  }

  EnvHandle env_ = Environment::create();
  Model model_ = Model::create(std::nullopt, Sense::Min, env_);
};

TEST_F(ModelEvaluateTest, ObjectiveConstraintsBoundsAndFeasibility) {
  const uint32_t r = add("r", Vtype::Real, LazyBounds{Bound::finite(0), Bound::finite(10)});
  const uint32_t b = add("b", Vtype::Binary);
  model_.objective = linear({{r, 2.0}, {b, 1.0}}, 1.0);
  constrain("le", linear({{r, 1.0}}), Comparator::Le, 10.0);
  constrain("eq", linear({{b, 1.0}}), Comparator::Eq, 1.0);

  Solution s;
  // r exceeds its upper bound 10 by 1e-7 in sample 0, inside the tolerance, and by 0.01 in sample
  // 1, outside it. b is 1, 1, 0.
  s.add_real_column("r", std::vector<double>{10.0000001, 10.01, 3.0});
  ASSERT_TRUE(s.add_binary_column("b", std::vector<double>{1, 1, 0}, {}));
  s.counts = {1, 2, 3};
  s.raw_energies = std::vector<double>{7.0, 8.0, 9.0};
  s.obj_values = std::vector<double>{-1, -1, -1};  // never read
  s.timing = Timing{};
  s.sense = Sense::Max;

  const Solution out = *model_.evaluate(s);
  // Objective 1 + 2r + b per sample: 22.0000002, 22.02 and 7, computed afresh while the given
  // obj_values are ignored.
  EXPECT_EQ(*out.obj_values,
            (std::vector<double>{1.0 + 2.0 * 10.0000001 + 1.0, 1.0 + 20.02 + 1.0, 7.0}));
  EXPECT_EQ(out.variable_bounds.at("r"), (FlagList{1, 0, 1}));
  EXPECT_EQ(out.variable_bounds.at("b"), (FlagList{1, 1, 1}));
  EXPECT_EQ(out.constraints.at("le"), (FlagList{1, 0, 1}));
  EXPECT_EQ(out.constraints.at("eq"), (FlagList{1, 1, 0}));
  // Feasible needs every bound and every constraint. Only sample 0 passes, since sample 1 breaks
  // r's bound and le, and sample 2 breaks eq.
  EXPECT_EQ(*out.feasible, (FlagList{1, 0, 0}));
  // Samples, counts, raw energies, timing and the sense pass through unchanged.
  EXPECT_EQ(out.samples, s.samples);
  EXPECT_EQ(out.counts, s.counts);
  EXPECT_EQ(out.raw_energies, s.raw_energies);
  EXPECT_EQ(out.timing, s.timing);
  EXPECT_EQ(out.sense, Sense::Max);
}

TEST_F(ModelEvaluateTest, BoundsOnlyFeasibilityAndNaN) {
  const Bound unbounded = Bound::unbounded();
  add("free", Vtype::Real, LazyBounds{unbounded, unbounded});
  add("pos", Vtype::Real);  // [0, unbounded)
  Solution s;
  s.add_real_column("free", std::vector<double>{kNaN, kNaN});
  s.add_real_column("pos", std::vector<double>{kNaN, 1.0});
  s.counts = {1, 1};
  const Solution out = *model_.evaluate(s);
  // An unbounded variable accepts NaN, while the default [0, unbounded) range refuses it, so
  // sample 0 fails on pos alone.
  EXPECT_EQ(out.variable_bounds.at("free"), (FlagList{1, 1}));
  EXPECT_EQ(out.variable_bounds.at("pos"), (FlagList{0, 1}));
  EXPECT_TRUE(out.constraints.empty());
  // With no constraints, feasibility rests on the bounds only.
  EXPECT_EQ(*out.feasible, (FlagList{0, 1}));
}

TEST_F(ModelEvaluateTest, InvertedTwinFollowsItsColumn) {
  const uint32_t x = add("x", Vtype::Binary);
  // The solution never names nx. x = 1 gives 3 and x = 0 gives 2, so nx reads as 1 - x.
  const uint32_t nx = VarRef(env_, x).invert()->idx();
  model_.objective = linear({{x, 3.0}, {nx, 2.0}});
  Solution s;
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{1, 0}, {}));
  s.counts = {1, 1};
  EXPECT_EQ(*model_.evaluate(s)->obj_values, (std::vector<double>{3.0, 2.0}));
}

// A column of the twin's own name does not decide its value: the twin is read through x
// whatever the column order, on the one-sample path and on the block path alike.
TEST_F(ModelEvaluateTest, TwinColumnBesideItsCounterpartIsNotRead) {
  const uint32_t x = add("x", Vtype::Binary);
  const uint32_t nx = VarRef(env_, x).invert()->idx();
  model_.objective = linear({{nx, 2.0}, {x, 1.0}});
  constrain("c", linear({{x, 1.0}}), Comparator::Ge, 1.0);
  // n of 2 and 20 cover the one-sample path and the block path.
  for (const size_t n : {size_t{2}, size_t{20}}) {
    std::vector<double> xs, twins;
    std::vector<double> objective;
    FlagList holds;
    for (size_t k = 0; k < n; ++k) {
      xs.push_back(static_cast<double>(k % 2));
      twins.push_back(static_cast<double>(k / 2 % 2));  // agrees with x or not
      // Expected values use 1 - x for the twin, whatever the twin column holds.
      objective.push_back(2.0 * (1.0 - xs.back()) + xs.back());
      holds.push_back(k % 2);
    }
    for (const bool twin_first : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (twin_first ? " samples, [~x, x]" : " samples, [x, ~x]"));
      Solution s;
      if (twin_first) {
        ASSERT_TRUE(s.add_binary_column("~x", twins, {}));
      }
      ASSERT_TRUE(s.add_binary_column("x", xs, {}));
      if (!twin_first) {
        ASSERT_TRUE(s.add_binary_column("~x", twins, {}));
      }
      s.counts.assign(n, 1);
      const Solution out = *model_.evaluate(s);
      EXPECT_EQ(*out.obj_values, objective);
      EXPECT_EQ(out.constraints.at("c"), holds);
      EXPECT_EQ(*out.feasible, holds);
      // The twin's bounds pass in every sample.
      EXPECT_EQ(out.variable_bounds.at("~x"), FlagList(n, 1));
    }
  }
}

TEST_F(ModelEvaluateTest, ErrorsInOrder) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
  const uint32_t ny = VarRef(env_, y).invert()->idx();
  model_.objective = linear({{ny, 1.0}, {x, 1.0}});

  Solution none;
  // With no columns, x is reported first although the objective lists the twin of y first.
  EXPECT_EQ(model_.evaluate(none).error().display(),
            "error in evaluation: variable 'x' is not contained in sample");

  // The counterpart of a used inverted twin must have a column too.
  Solution only_x;
  ASSERT_TRUE(only_x.add_binary_column("x", std::vector<double>{1}, {}));
  only_x.counts = {1};
  EXPECT_EQ(model_.evaluate(only_x).error().display(),
            "error in evaluation: variable 'y' is not contained in sample");

  Solution unknown = only_x;
  ASSERT_TRUE(unknown.add_binary_column("y", std::vector<double>{1}, {}));
  ASSERT_TRUE(unknown.add_binary_column("w", std::vector<double>{1}, {}));
  // A column naming no variable is an error of its own, once the needed columns are there.
  EXPECT_EQ(model_.evaluate(unknown).error().display(), "variable does not exist: w");

  Solution good = only_x;
  ASSERT_TRUE(good.add_binary_column("y", std::vector<double>{1}, {}));
  // Tolerances 1.0, below zero, NaN and infinity fall outside [0, 1) and are refused, while 0.0 is
  // allowed.
  for (const double tol : {1.0, -1e-9, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(model_.evaluate(good, tol).error().display(),
              "invalid tolerance: tol must be in [0.0, 1.0).");
  }
  // ny + x with x = y = 1 gives 0 + 1 = 1.
  EXPECT_EQ(*model_.evaluate(good, 0.0)->obj_values, std::vector<double>{1.0});
}

TEST_F(ModelEvaluateTest, ZeroSamples) {
  const uint32_t x = add("x", Vtype::Binary);
  model_.objective = linear({{x, 1.0}});
  constrain("c", linear({{x, 1.0}}), Comparator::Le, 1.0);
  Solution s;
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{}, {}));
  const Solution out = *model_.evaluate(s, 5.0);  // not validated without samples
  // Every result is empty, but each constraint and variable still has its key.
  EXPECT_TRUE(out.obj_values->empty());
  EXPECT_TRUE(out.feasible->empty());
  EXPECT_TRUE(out.constraints.at("c").empty());
  EXPECT_TRUE(out.variable_bounds.at("x").empty());
}

TEST_F(ModelEvaluateTest, ManySamplesMatchOneSampleEvaluationBitForBit) {
  // 19 samples: two full blocks and a partial one, quadratic and higher-order terms.
  std::mt19937_64 rng(11);
  // The generator's fixed seed makes coefficients and samples the same on every run.
  std::uniform_real_distribution<double> coef(-2.0, 2.0);
  const Bound unbounded = Bound::unbounded();
  std::vector<uint32_t> vars;
  for (int i = 0; i < 6; ++i) {
    vars.push_back(
        add(("v" + std::to_string(i)).c_str(), Vtype::Real, LazyBounds{unbounded, unbounded}));
  }
  model_.objective.offset = 0.3;
  // emplace creates the quadratic and higher-order parts empty before terms are added to them.
  model_.objective.quadratic.emplace();
  model_.objective.higher_order.emplace();
  for (int t = 0; t < 30; ++t) {
    const uint32_t a = vars[rng() % 6], b = vars[rng() % 6], c = vars[rng() % 6];
    model_.objective.linear.add_term(a, coef(rng));
    model_.objective.quadratic->entry(a, b) += coef(rng);
    const uint32_t mono[] = {a, b, c};
    model_.objective.higher_order->entry(mono) += coef(rng);
  }
  constrain("c", model_.objective.clone(), Comparator::Le, 0.0);
  Solution s;
  constexpr size_t n = 19;
  // dense[k] holds sample k by variable index. The six variables are the only ones in the
  // environment, added in order, so column i is index i.
  std::vector<std::vector<double>> dense(n, std::vector<double>(vars.size()));
  for (size_t i = 0; i < vars.size(); ++i) {
    std::vector<double> column(n);
    for (size_t k = 0; k < n; ++k) dense[k][i] = column[k] = coef(rng);
    s.add_real_column("v" + std::to_string(i), column);
  }
  s.counts.assign(n, 1);
  const Solution out = *model_.evaluate(s);
  const Constraint& c = model_.constraints.data.at("c");
  for (size_t k = 0; k < n; ++k) {
    // The one-sample evaluate of the expression is the reference, compared bit for bit, and the
    // constraint flag uses Le with tolerance 1e-6.
    const double expected = evaluate(model_.objective, dense[k]);
    EXPECT_EQ(std::bit_cast<uint64_t>((*out.obj_values)[k]), std::bit_cast<uint64_t>(expected));
    EXPECT_EQ(out.constraints.at("c")[k],
              holds_with_tolerance(Comparator::Le, 1e-6, evaluate(c.lhs, dense[k]), c.rhs));
  }
  // Fewer samples than a block take the one-sample road: the same bits, sample by sample.
  for (size_t k = 0; k < 3; ++k) {
    Solution one;
    for (size_t i = 0; i < vars.size(); ++i)
      one.add_real_column("v" + std::to_string(i), std::vector<double>{dense[k][i]});
    one.counts.assign(1, 1);
    const Solution single = *model_.evaluate(one);
    // Each of the first three samples, evaluated alone, gives the same bits as in the batch.
    EXPECT_EQ(std::bit_cast<uint64_t>((*single.obj_values)[0]),
              std::bit_cast<uint64_t>((*out.obj_values)[k]));
    EXPECT_EQ(single.constraints.at("c")[0], out.constraints.at("c")[k]);
    EXPECT_EQ((*single.feasible)[0], (*out.feasible)[k]);
  }
}

TEST_F(ModelEvaluateTest, DenseSamplesGiveTheSameBitsWithoutTheWalk) {
  const uint32_t x = add("x", Vtype::Binary), z = add("z", Vtype::Integer);
  model_.objective = linear({{x, 0.1}, {z, 0.7}}, 0.2);
  // With x = 1 and z = 3 the objective sums 0.2 + 0.1 + 2.1 + 3.9. Constraint a (z <= 2) fails and
  // b (x = 1) holds.
  model_.objective.quadratic.emplace().entry(x, z) = 1.3;
  constrain("a", linear({{z, 1.0}}), Comparator::Le, 2.0);
  constrain("b", linear({{x, 1.0}}), Comparator::Eq, 1.0);
  Solution s;
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{1.0}, std::nullopt));
  ASSERT_TRUE(s.add_integer_column("z", std::vector<double>{3.0}, std::nullopt));
  s.counts.assign(1, 1);
  const Solution full = *model_.evaluate(s);
  const std::vector<double> values{1.0, 3.0};
  FlagList flags;
  // values are indexed by variable index, and flags gets one entry per constraint in insertion
  // order.
  const auto dense = model_.evaluate_dense(values, std::nullopt, flags);
  ASSERT_TRUE(dense);
  EXPECT_EQ(std::bit_cast<uint64_t>(dense->objective),
            std::bit_cast<uint64_t>((*full.obj_values)[0]));
  EXPECT_EQ(flags, (FlagList{0, 1}));
  EXPECT_FALSE(dense->constraints_hold);
  EXPECT_EQ(std::bit_cast<uint64_t>(evaluate_dense(model_.objective, values).value()),
            std::bit_cast<uint64_t>(dense->objective));
  const std::vector<double> short_values{1.0};
  // A sample shorter than the number of variable indices is refused.
  EXPECT_EQ(model_.evaluate_dense(short_values, std::nullopt, flags).error().display(),
            "sample incorrect length: expected 2 values, one per variable index, got 1");
  // 2.0 lies outside [0, 1).
  EXPECT_EQ(model_.evaluate_dense(values, 2.0, flags).error().kind(), ErrorKind::InvalidTolerance);
}

TEST_F(ModelEvaluateTest, InterruptedEvaluationReportsIt) {
  const uint32_t x = add("x", Vtype::Binary);
  // Polls are weighted by terms: one sample of an objective of over 2^20 terms asks at once.
  std::vector<uint32_t> vs{x};
  // 1449 variables give 1449 * 1448 / 2 = 1,049,076 quadratic pairs, just above 2^20 = 1,048,576.
  for (int i = 1; i < 1449; ++i)
    vs.push_back(add(("v" + std::to_string(i)).c_str(), Vtype::Binary));
  model_.objective = linear({{x, 2.0}});
  auto& rows = model_.objective.quadratic.emplace();
  for (size_t i = 0; i < vs.size(); ++i) {
    for (size_t j = i + 1; j < vs.size(); ++j) rows.entry(vs[i], vs[j]) = 1.0;
  }
  // Both one sample and forty samples must report the interrupt.
  for (const size_t n : {size_t{1}, size_t{40}}) {
    Solution s;
    ASSERT_TRUE(s.add_binary_column("x", std::vector<double>(n, 1.0), std::nullopt));
    for (size_t i = 1; i < vs.size(); ++i) {
      ASSERT_TRUE(
          s.add_binary_column("v" + std::to_string(i), std::vector<double>(n, 1.0), std::nullopt));
    }
    s.counts.assign(n, 1);
    // Scoped to this loop pass, so each n gets its own interrupt.
    testing::InterruptAfter stop(1);
    EXPECT_EQ(model_.evaluate(std::move(s)).error().kind(), ErrorKind::Interrupted);
  }
  // Evaluations after an interrupted one read their own values.
  const uint32_t y = add("y", Vtype::Binary);
  model_.objective = linear({{x, 2.0}, {y, 1.0}});
  Solution s;
  ASSERT_TRUE(s.add_binary_column("y", std::vector<double>{1.0}, std::nullopt));
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{0.0}, std::nullopt));
  s.counts.assign(1, 1);
  // y = 1 and x = 0 give 2 * 0 + 1 = 1. The columns are given in y, x order, unlike index order.
  EXPECT_EQ((*model_.evaluate(std::move(s))->obj_values)[0], 1.0);
}

}  // namespace
}  // namespace ov
