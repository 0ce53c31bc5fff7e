// The ready-made "constrained-to-unconstrained" steps without binary-spin, for benchmarks of
// models without spins.
#pragma once

#include <memory>
#include <vector>

#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"
#include "transform/analysis/check_specs/check_specs_analysis.hpp"
#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transpiler/manager.hpp"

namespace bench {

// Steps run in list order. The spec check and the infeasibility check come first. Then the sense
// becomes Min and Ge constraints become Le. MinValueForConstraintAnalysis comes before LeToEq, the
// same order the le_to_eq benchmark sets up by hand. Then integers become binaries.
// MaxBiasAnalysis runs right before the penalty pass, which is given penalty_weight.
inline std::vector<ov::PassStep> unconstrained_steps(double penalty_weight) {
  using namespace ov;
  // Only binary, spin and integer variables pass the check, so a model with reals is rejected. A
  // maximum constraint degree of 1 allows only linear constraints.
  ModelSpecs required;
  required.vtypes.emplace();
  for (const Vtype v : {Vtype::Binary, Vtype::Spin, Vtype::Integer}) required.vtypes->insert(v);
  required.max_constraint_degree = 1;
  return {std::make_shared<CheckModelSpecsAnalysis>(required),
          std::make_shared<CheckInfeasibleConstraintsAnalysis>(),
          std::make_shared<ChangeSensePass>(Sense::Min),
          std::make_shared<SpecsAnalysis>(),
          std::make_shared<GeToLeConstraintsPass>(),
          std::make_shared<MinValueForConstraintAnalysis>(),
          std::make_shared<LeToEqConstraintsPass>(),
          std::make_shared<IntegerToBinaryPass>(),
          std::make_shared<MaxBiasAnalysis>(),
          std::make_shared<EqualityConstraintsToQuadraticPenaltyPass>(penalty_weight)};
}

}  // namespace bench
