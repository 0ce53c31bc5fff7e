// How soon every built-in pass answers an interruption, run as a pass manager runs it (a deep
// copy of the model, then the steps) on models of millions of variables and rows:
// ".poll_gap" is the longest stretch without a poll, ".stop" the longest time from a hook that
// asks to stop to the run's return, freeing what it made included (`bench::measure_polls`).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench.hpp"
#include "core/model/model.hpp"
#include "poll_timing.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"
#include "transpiler/if_else.hpp"
#include "unconstrained_steps.hpp"

namespace {

using namespace ov;

constexpr uint32_t kSize = 2'000'000;

// n variables of `vtype` (integers in [0, 9]) in the objective, and, unless `rows` is false, n
// rows x_k + 2 x_{k+1} `comparator` 1 + k % 3.
Model rows_model(Vtype vtype, Comparator comparator, bool rows = true) {
  Model m = Model::with_new_environment("m");
  const uint64_t shape[] = {kSize};
  std::optional<LazyBounds> bounds;
  if (vtype == Vtype::Integer) bounds = LazyBounds{Bound::finite(0), Bound::finite(9)};
  const std::vector<uint32_t> x =
      Environment::add_variables(m.environment, "x", shape, "_", vtype, bounds, false).value();
  for (uint32_t i = 0; i < kSize; ++i) m.objective.linear.add_term(x[i], i % 7 + 1);
  if (!rows) return m;
  uint64_t next_auto = 0;
  for (uint32_t k = 0; k < kSize; ++k) {
    Expression lhs(m.environment);
    lhs.linear.add_term(x[k], 1.0);
    lhs.linear.add_term(x[(k + 1) % kSize], 2.0);
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), comparator, 1 + k % 3, std::nullopt).value(),
             "c" + std::to_string(k), next_auto)
        .value();
  }
  return m;
}

// n binaries in the objective through their inverted twins: 2n variables.
Model twins_model() {
  Model m = rows_model(Vtype::Binary, Comparator::Le, false);
  Expression objective(m.environment);
  for (const OneVarTerm& t : m.objective.linear.biases) {
    const VarRef twin = VarRef(m.environment, t.idx).invert().value();
    objective.linear.add_term(twin.idx(), t.bias);
  }
  m.objective = std::move(objective);
  return m;
}

// The steps on a deep copy of `model`, the output kept until the next run.
void run(std::string_view name, const Model& model, std::vector<PassStep> steps) {
  std::optional<Model> kept;
  bench::measure_polls(
      name, std::to_string(kSize) + " variables", [&] { kept.reset(); },
      [&] {
        InterruptPoll poll;
        Result<Model> copied = model.deep_clone(poll);
        if (!copied) return false;
        Model working = std::move(*copied);
        PassContext context;
        if (!PassManager::run_steps(working, steps, context)) return false;
        kept.emplace(std::move(working));
        return true;
      });
}

template <class P, class... Args>
PassStep step(Args&&... args) {
  return std::make_shared<P>(std::forward<Args>(args)...);
}

const Model& binary_rows() {
  static const Model m = rows_model(Vtype::Binary, Comparator::Le);
  return m;
}

#define OV_PASS_BENCH(var, name, model_fn, ...) \
  const bench::Register var(                    \
      name, [](std::string_view n) { run(n, model_fn(), std::vector<PassStep>{__VA_ARGS__}); })

OV_PASS_BENCH(kBinarySpin, "pass_interrupt/binary_spin_2e6", binary_rows,
              step<BinarySpinPass>(Vtype::Spin, std::nullopt));
OV_PASS_BENCH(kChangeSense, "pass_interrupt/change_sense_2e6", binary_rows,
              step<ChangeSensePass>(Sense::Max));
OV_PASS_BENCH(kMaxBias, "pass_interrupt/max_bias_2e6", binary_rows, step<MaxBiasAnalysis>());
OV_PASS_BENCH(kMinValue, "pass_interrupt/min_value_2e6", binary_rows,
              step<MinValueForConstraintAnalysis>());
OV_PASS_BENCH(kSpecs, "pass_interrupt/specs_2e6", binary_rows, step<SpecsAnalysis>());
OV_PASS_BENCH(kCheckSpecs, "pass_interrupt/check_specs_2e6", binary_rows,
              step<CheckModelSpecsAnalysis>(ModelSpecs{}));
OV_PASS_BENCH(kCheckInfeasible, "pass_interrupt/check_infeasible_2e6", binary_rows,
              step<CheckInfeasibleConstraintsAnalysis>());
OV_PASS_BENCH(kLeToEq, "pass_interrupt/le_to_eq_2e6", binary_rows,
              step<MinValueForConstraintAnalysis>(), step<LeToEqConstraintsPass>());
OV_PASS_BENCH(kPipeline, "pass_interrupt/unconstrained_steps_2e6", binary_rows,
              PassStep(std::make_shared<PassPipeline>("p", bench::unconstrained_steps(1.0))));

const Model& ge_rows() {
  static const Model m = rows_model(Vtype::Binary, Comparator::Ge);
  return m;
}
OV_PASS_BENCH(kGeToLe, "pass_interrupt/ge_to_le_2e6", ge_rows, step<GeToLeConstraintsPass>());

const Model& eq_rows() {
  static const Model m = rows_model(Vtype::Binary, Comparator::Eq);
  return m;
}
OV_PASS_BENCH(kPenalty, "pass_interrupt/equality_penalty_2e6", eq_rows, step<MaxBiasAnalysis>(),
              step<EqualityConstraintsToQuadraticPenaltyPass>(1.0));

const Model& integer_rows() {
  static const Model m = rows_model(Vtype::Integer, Comparator::Le);
  return m;
}
OV_PASS_BENCH(kIntegerToBinary, "pass_interrupt/integer_to_binary_2e6", integer_rows,
              step<IntegerToBinaryPass>());

const Model& twins() {
  static const Model m = twins_model();
  return m;
}
OV_PASS_BENCH(kReduceInverted, "pass_interrupt/reduce_inverted_binary_2e6", twins,
              step<ReduceInvertedBinaryPass>());

// An if-else whose condition holds, then change-sense.
const bench::Register kIfElse("pass_interrupt/if_else_2e6", [](std::string_view n) {
  auto condition = std::make_shared<const IfElseCondition>(
      [](const Model&, const PassContext&) -> Result<bool> { return true; });
  run(n, binary_rows(),
      {std::make_shared<IfElseControlFlowPass>(
          IfElseControlFlowPass::make(condition, {step<ChangeSensePass>(Sense::Max)}, {}, "ie")
              .value())});
});

}  // namespace

BENCH_MAIN()
