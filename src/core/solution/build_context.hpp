// What every solution constructor settles around its own reading of samples: the working
// environment, the sense, the timing copy and tolerance, and the finish (merging identical
// samples, then evaluating against the model when one was given).
#pragma once

#include <optional>

#include "core/environment/environment.hpp"
#include "core/model/model.hpp"
#include "core/solution/build_error.hpp"
#include "core/solution/solution.hpp"

namespace ov {

struct BuildContext {
  EnvHandle env;  // the working environment
  Sense sense = Sense::Min;
  std::optional<ModelHandle> model;  // a snapshot sharing the caller's environment
  std::optional<Timing> timing;
  std::optional<double> tol;  // checked only where a value is compared with it
};

/// Checks `env` with `model`, then `sense` with `model` (`ValueFault` "either `env` or `model`
/// has to be `None`", "either `sense` or `model` has to be `None`"); then the environment: the
/// model's (under its read lock), `env`, else the thread's `active` one, else
/// `NoEnvironmentFault`; then the sense: `sense`, the model's, else Min.
[[nodiscard]] BuildResult<BuildContext> resolve_context(
    std::optional<EnvHandle> env, std::optional<ModelHandle> model, std::optional<Sense> sense,
    std::optional<Timing> timing, std::optional<double> tol, std::optional<EnvHandle> active);

/// A new solution with the context's sense and timing.
[[nodiscard]] Solution start_solution(const BuildContext& context);

/// Merges identical samples, then evaluates against the context's model under its read lock
/// with the context's tolerance; the sense stays the solution's.
[[nodiscard]] Result<Solution> finish_solution(Solution solution, const BuildContext& context);

}  // namespace ov
