// Resolving a constructor's environment and sense, and finishing what it built.
#include "core/solution/build_context.hpp"

#include <utility>

namespace ov {

BuildResult<BuildContext> resolve_context(std::optional<EnvHandle> env,
                                          std::optional<ModelHandle> model,
                                          std::optional<Sense> sense, std::optional<Timing> timing,
                                          std::optional<double> tol,
                                          std::optional<EnvHandle> active) {
  // Both checks run before any lock is taken, so a refused call never reads the model; `env` is
  // checked first, so a call passing all three reports `env`.
  if (env && model) return value_fault("env", "either `env` or `model` has to be `None`");
  if (sense && model) return value_fault("sense", "either `sense` or `model` has to be `None`");
  std::optional<EnvHandle> working;
  std::optional<Sense> model_sense;
  // The model's read guard lives only to the end of this branch; the handle and sense are copied
  // out of it.
  if (model) {
    const auto m = model->read();
    working = m->environment;
    model_sense = m->sense;
  } else if (env) {
    working = std::move(env);
  } else if (active) {
    working = std::move(active);
  } else {
    return std::unexpected<BuildError>(NoEnvironmentFault{});
  }
  // With no `sense`, a model whose sense is Max gives Max; with neither, Min.
  return BuildContext{std::move(*working), sense.value_or(model_sense.value_or(Sense::Min)),
                      std::move(model), std::move(timing), tol};
}

Solution start_solution(const BuildContext& context) {
  Solution solution;
  solution.sense = context.sense;
  solution.timing = context.timing;
  return solution;
}

Result<Solution> finish_solution(Solution solution, const BuildContext& context) {
  InterruptPoll poll;
  // A stop asked during aggregation returns `Interrupted` before any evaluation.
  OV_TRY(solution.aggregate(poll));
  // Without a model, the aggregated solution is returned unevaluated.
  if (!context.model) return solution;
  const auto model = context.model->read();
  return model->evaluate(std::move(solution), context.tol);
}

}  // namespace ov
