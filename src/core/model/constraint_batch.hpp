// Adding a batch of prepared constraint copies to a collection, and the comparator summary of a
// collection.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "core/environment/environment.hpp"
#include "core/model/constraint_collection.hpp"

namespace ov {

// Copies of a batch's constraints with their explicit names, in batch order, made before the
// target is locked.
struct ConstraintBatch {
  std::vector<std::pair<Constraint, std::optional<std::string>>> items;
};

/// A constraint entering a model's collection (`model_env` set) must be of its environment
/// (`DifferentEnvironments`); a standalone collection (`model_env` null) takes any.
[[nodiscard]] Status check_entering(const EnvHandle* model_env, const Constraint& constraint);

/// Adds the copies in order; the caller holds the target's write lock. Every constraint is
/// checked with `check_entering` before anything is added. A taken or invalid name stops the
/// batch: the constraints added before it stay. The names used, in order.
[[nodiscard]] Result<std::vector<std::string>> add_batch(ConstraintCollection& target,
                                                         const EnvHandle* model_env,
                                                         ConstraintBatch batch);

/// The comparator of each constraint the first time it is met, in insertion order (at most three).
[[nodiscard]] std::vector<Comparator> comparators_in_order(const ConstraintCollection& collection);

}  // namespace ov
