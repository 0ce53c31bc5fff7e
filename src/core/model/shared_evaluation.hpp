// Evaluating shared models against shared solutions without taking their locks in two orders.
//
// The one order: a solution's lock before a model's. `evaluate_shared` and
// `evaluate_sample_shared` never hold both (they copy from the solution, release it, then lock
// the model); `violated_constraints_shared` holds the solution's, then the model's. So no thread
// waits for a solution while holding a model, and two such calls cannot wait on each other.
#pragma once

#include <optional>

#include "core/model/constraint_collection.hpp"
#include "core/model/model.hpp"

namespace ov {

/// `PyModel.evaluate`: the solution is copied under its read lock, which is released before the
/// model's read lock is taken for `Model::evaluate`.
[[nodiscard]] Result<Solution> evaluate_shared(const ModelHandle& model,
                                               const SolutionHandle& solution,
                                               std::optional<double> tol);

/// One sample as a solution of one row: each column's value at `row` under its name and kind,
/// the row's count, raw energy, objective value and feasibility (each when present), every
/// result name with its one flag, the timing and the sense. `IndexOutOfBounds` when a list it
/// copies has no entry at the row.
[[nodiscard]] Result<Solution> row_solution(const Solution& solution, size_t row);

/// `PyModel.evaluate_sample`: the row is copied under the solution's read lock, then evaluated
/// under the model's.
[[nodiscard]] Result<Solution> evaluate_sample_shared(const ModelHandle& model,
                                                      const SolutionHandle& solution, size_t row,
                                                      std::optional<double> tol);

/// `PyModel.violated_constraints`: copies of the constraints the sample violates, in the model's
/// order under their keys (left sides on the same environment). Under the solution's read lock,
/// then the model's, each left side is evaluated on the sample by name (`evaluate_view`: its
/// `VariableNotExisting`, `InvalidInversion`, `IndexOutOfBounds`), then compared with the
/// tolerance (`InvalidTolerance`).
[[nodiscard]] Result<ConstraintCollection> violated_constraints_shared(
    const ModelHandle& model, const SolutionHandle& solution, size_t row,
    std::optional<double> tol);

}  // namespace ov
