// Preparing a new objective outside the model's lock, and storing it with the environment check.
#pragma once

#include <optional>

#include "core/model/model.hpp"
#include "python/expression/operand.hpp"
#include "python/model/py_model.hpp"

namespace ov::py {

/// The objective an operand stands for: a copy of an expression (under its holder's read lock,
/// so a view of this model's own objective works), 1.0 times a variable (`VariableNotExisting`
/// when it is gone), or a constant on the model's environment. Takes no lock of `model` but
/// the read lock for a constant or an objective view. Runs inside its own panic scope.
PyResult<Expression> prepare_objective(const ModelHandle& model, const OpsOther& operand);

/// Under the model's write lock: the objective must be of the model's environment
/// (`DifferentEnvironments`, nothing changed); then the sense (when given) and the objective
/// are replaced. Runs inside its own panic scope.
PyResult<void> store_objective(const ModelHandle& model, Expression objective,
                               std::optional<Sense> sense);

}  // namespace ov::py
