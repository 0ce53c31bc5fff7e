// Model edits under the write lock, with the environment checks first.
#include "core/model/model_edits.hpp"

#include <utility>

#include "base/interrupt.hpp"
#include "core/model/constraint_batch.hpp"

namespace ov {

Status replace_objective(const ModelHandle& model, Expression objective,
                         std::optional<Sense> sense) {
  // One write lock covers the check and both stores, and a mismatched environment returns before
  // the sense or objective changes.
  auto guard = model.write();
  OV_TRY(check_same_environment(guard->environment, objective.environment));
  // An empty `sense` keeps the model's current sense.
  if (sense) guard->sense = *sense;
  guard->objective = std::move(objective);
  return {};
}

Status add_to_objective(const ModelHandle& model, const Expression& addition) {
  return model.write()->objective.add_assign(addition);
}

Status add_model_constraint(const ModelHandle& model, Constraint constraint,
                            std::optional<std::string> name) {
  auto guard = model.write();
  // Checked before `add`, so a left side of another environment never enters the collection.
  OV_TRY(check_same_environment(guard->environment, constraint.lhs.environment));
  OV_TRY(guard->constraints.add(std::move(constraint), std::move(name)));
  return {};
}

Status replace_constraints(const ModelHandle& model, ConstraintCollection constraints) {
  auto guard = model.write();
  InterruptPoll poll;
  // Every entry is checked, polled once each, before the assignment, so a mismatch or
  // `Interrupted` keeps the old collection.
  for (const auto& [key, constraint] : constraints.data) {
    OV_TRY(poll.step());
    OV_TRY(check_entering(&guard->environment, constraint));
  }
  guard->constraints = std::move(constraints);
  return {};
}

Status substitute_variable(const ModelHandle& model, const VarRef& target,
                           const Expression& replacement) {
  auto guard = model.write();
  // The target must be of the model's environment; the same lock is held through `substitute`, so
  // no other edit comes between.
  OV_TRY(check_same_environment(guard->environment, target.env()));
  return guard->substitute(target, replacement);
}

}  // namespace ov
