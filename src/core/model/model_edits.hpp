// Edits of a shared model, each under the model's write lock for one call: the objective, the
// constraints, and the substitution of a variable. Constraints entering the model must be of
// its environment.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"
#include "core/model/constraint_collection.hpp"
#include "core/model/model.hpp"

namespace ov {

/// The objective must be of the model's environment (`DifferentEnvironments`, nothing
/// changed); then the sense (when given) and the objective are replaced.
[[nodiscard]] Status replace_objective(const ModelHandle& model, Expression objective,
                                       std::optional<Sense> sense);

/// Adds `addition` to the objective (`Expression::add_assign`).
[[nodiscard]] Status add_to_objective(const ModelHandle& model, const Expression& addition);

/// Adds a constraint (a copy the caller made) under `name` or its own name; it must be of the
/// model's environment (`DifferentEnvironments`).
[[nodiscard]] Status add_model_constraint(const ModelHandle& model, Constraint constraint,
                                          std::optional<std::string> name);

/// Replaces the constraints with `constraints`; every one must be of the model's environment
/// (`DifferentEnvironments`, checked before anything changes).
[[nodiscard]] Status replace_constraints(const ModelHandle& model,
                                         ConstraintCollection constraints);

/// `Model::substitute` of `target` by `replacement` (all or nothing). The target must be of the
/// model's environment, so a model whose parts came from another environment never has a
/// variable of the wrong environment removed.
[[nodiscard]] Status substitute_variable(const ModelHandle& model, const VarRef& target,
                                         const Expression& replacement);

}  // namespace ov
