// Every built-in pass, run as a pass manager runs it (a deep copy of the model, then the steps),
// stops at each of its polls with `Interrupted`, and once let through leaves the model that a
// run without a hook leaves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../base/interrupt_scope.hpp"
#include "hashing/content_hash.hpp"
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"
#include "transform/analysis/check_specs/check_specs_analysis.hpp"
#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"
#include "transpiler/if_else.hpp"
#include "transpiler/manager.hpp"

namespace ov {
namespace {

// Each of x and y gets kSize entries and there are kSize rows, so every pass walks thousands of
// terms between polls.
constexpr uint32_t kSize = 2000;

// kSize binaries (a third of them through their inverted twins) and as many integers in [0, 9]
// in the objective; rows of two terms over the integers, "<=", ">=" and "=" in turn when
// `comparators` is 3, only "=" when 1.
Model model(int comparators) {
  Model m = Model::with_new_environment("m");
  const uint64_t shape[] = {kSize};
  // Binaries take no bounds (std::nullopt), while the integers below get the finite range [0, 9].
  const std::vector<uint32_t> x =
      Environment::add_variables(m.environment, "x", shape, "_", Vtype::Binary, std::nullopt, false)
          .value();
  const std::vector<uint32_t> y =
      Environment::add_variables(m.environment, "y", shape, "_", Vtype::Integer,
                                 LazyBounds{Bound::finite(0), Bound::finite(9)}, false)
          .value();
  for (uint32_t i = 0; i < kSize; ++i) {
    // For i divisible by 3 the objective uses the inverted twin's index instead of x[i]. That is i
    // = 0, 3, …, 1998, which is 667 of the 2000 binaries.
    const uint32_t idx = i % 3 == 0 ? VarRef(m.environment, x[i]).invert().value().idx() : x[i];
    // Binary coefficients run 1 to 7 with i % 7, and integer ones run -2 to 2 with i % 5. So every
    // i with i % 5 == 2 adds a zero coefficient for y[i].
    m.objective.linear.add_term(idx, i % 7 + 1.0);
    m.objective.linear.add_term(y[i], i % 5 - 2.0);
  }
  // Rows take kinds[k % comparators]. With 1 every row is Eq, and with 3 the rows cycle Eq, Le, Ge
  // starting at row 0.
  const Comparator kinds[] = {Comparator::Eq, Comparator::Le, Comparator::Ge};
  for (uint32_t k = 0; k < kSize; ++k) {
    Expression lhs(m.environment);
    lhs.linear.add_term(y[k], 1.0);
    // The modulo wraps the last row around, so row 1999 pairs y[1999] with y[0]. The right side 3
    // + k % 5 stays in [3, 7].
    lhs.linear.add_term(y[(k + 1) % kSize], 2.0);
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), kinds[k % comparators], 3 + k % 5,
                                "c" + std::to_string(k))
                 .value())
        .value();
  }
  return m;
}

template <class P, class... Args>
PassStep step(Args&&... args) {
  // The shared pointer to P converts to the PassStep the manager takes, so the case lists below
  // stay one line each.
  return std::make_shared<P>(std::forward<Args>(args)...);
}

struct Case {
  const char* name;
  int comparators;
  // A factory rather than a list, so each test iteration builds its own pass objects.
  std::function<std::vector<PassStep>()> steps;
};

std::vector<Case> cases() {
  // The condition always returns true, so the pass runs its first branch (change-sense to Max) and
  // never the empty second one.
  const auto if_else = [] {
    auto holds = std::make_shared<const IfElseCondition>(
        [](const Model&, const PassContext&) -> Result<bool> { return true; });
    return std::make_shared<IfElseControlFlowPass>(
        IfElseControlFlowPass::make(holds, {step<ChangeSensePass>(Sense::Max)}, {}, "ie").value());
  };
  // The analysis before le-to-eq and the penalty pass is listed first because the manager runs
  // steps in list order. equality-penalty takes comparators 1 so its model holds only equality
  // rows.
  return {
      {"binary-spin", 3,
       [] { return std::vector{step<BinarySpinPass>(Vtype::Spin, std::nullopt)}; }},
      {"integer-to-binary", 3, [] { return std::vector{step<IntegerToBinaryPass>()}; }},
      {"reduce-inverted-binary", 3, [] { return std::vector{step<ReduceInvertedBinaryPass>()}; }},
      {"change-sense", 3, [] { return std::vector{step<ChangeSensePass>(Sense::Max)}; }},
      {"ge-to-le", 3, [] { return std::vector{step<GeToLeConstraintsPass>()}; }},
      {"le-to-eq", 3,
       [] {
         return std::vector{step<MinValueForConstraintAnalysis>(), step<LeToEqConstraintsPass>()};
       }},
      {"equality-penalty", 1,
       [] {
         return std::vector{step<MaxBiasAnalysis>(),
                            step<EqualityConstraintsToQuadraticPenaltyPass>(2.0)};
       }},
      {"the steps to unconstrained binary form", 3,
       [] {
         return std::vector{step<ReduceInvertedBinaryPass>(),
                            step<GeToLeConstraintsPass>(),
                            step<MinValueForConstraintAnalysis>(),
                            step<LeToEqConstraintsPass>(),
                            step<IntegerToBinaryPass>(),
                            step<MaxBiasAnalysis>(),
                            step<EqualityConstraintsToQuadraticPenaltyPass>(1.0)};
       }},
      {"specs", 3, [] { return std::vector{step<SpecsAnalysis>()}; }},
      {"max-bias", 3, [] { return std::vector{step<MaxBiasAnalysis>()}; }},
      {"min-value-for-constraint", 3,
       [] { return std::vector{step<MinValueForConstraintAnalysis>()}; }},
      {"check-infeasible-constraints", 3,
       [] { return std::vector{step<CheckInfeasibleConstraintsAnalysis>()}; }},
      {"check-model-specs", 3,
       [] { return std::vector{step<CheckModelSpecsAnalysis>(ModelSpecs{})}; }},
      {"if-else", 3, [if_else] { return std::vector<PassStep>{if_else()}; }},
  };
}

// The model a run leaves, or its failure.
Result<Model> run(const Model& base, const std::vector<PassStep>& steps) {
  InterruptPoll poll;
  // The clone is polled too, so an interrupt can land before any step runs. The copy keeps `base`
  // itself unchanged.
  Model working = OV_TRY(base.deep_clone(poll));
  PassContext context;
  auto ran = PassManager::run_steps(working, steps, context);
  // A step's failure is turned into a plain error so this function's result matches what
  // `stop_at_every_poll` compares.
  if (!ran) return fail(std::move(ran.error().error).into_error());
  return working;
}

TEST(PassInterruptTest, EveryPassStopsAtEveryPoll) {
  // Both models are built once and shared by every case, chosen by the case's comparators.
  const Model rows[] = {model(1), model(3)};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Model& base = rows[c.comparators == 1 ? 0 : 1];
    // The same step objects serve the hookless run and every hooked run.
    const std::vector<PassStep> steps = c.steps();
    const uint64_t before = content_hash(base).value();
    // Reference output of a run with no interrupt hook.
    const Model unhooked = run(base, steps).value();
    const auto [ran, polls] = testing::stop_at_every_poll([&] { return run(base, steps); }, [&] {});
    // At least two polls shows the hook reached past the clone into the passes.
    EXPECT_GE(polls, 2);
    EXPECT_EQ(content_hash(*ran).value(), content_hash(unhooked).value());
    // The base's hash is unchanged, so no run, interrupted or not, wrote through to it.
    EXPECT_EQ(content_hash(base).value(), before);
  }
}

}  // namespace
}  // namespace ov
