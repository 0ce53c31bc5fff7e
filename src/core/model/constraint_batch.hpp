// Batches of constraints: the names their elements get, adding prepared copies to a collection,
// and the comparator summary of a collection.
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

// The names given to a batch: none, one prefix, or one name per constraint (by position).
struct BatchNames {
  const std::string* prefix = nullptr;
  const std::vector<std::string>* listed = nullptr;
};

/// `Internal` when names are listed one by one for a batch whose elements carry their own keys
/// or names (a collection, or (name, constraint) pairs).
[[nodiscard]] Status check_not_listed(const BatchNames& names);
/// `Internal` "names and constraints must have the same length (got {}, expected {})" when the
/// listed names do not match the number of constraints.
[[nodiscard]] Status check_listed_count(const BatchNames& names, size_t constraints);
/// Element `index` of a plain batch: its listed name, "{prefix}_{index}", or none.
[[nodiscard]] std::optional<std::string> listed_name(const BatchNames& names, size_t index);
/// A collection's entry under `key`: the prefix followed by the key, or the key alone.
[[nodiscard]] std::string keyed_name(const BatchNames& names, const std::string& key);
/// Element `index` with its own optional name: "{prefix}_{own}", "{prefix}_{index}" without
/// one, or the own name when there is no prefix.
[[nodiscard]] std::optional<std::string> element_name(const BatchNames& names,
                                                      std::optional<std::string> own, size_t index);

/// A constraint entering a model's collection (`model_env` set) must be of its environment
/// (`DifferentEnvironments`); a standalone collection (`model_env` null) takes any.
[[nodiscard]] Status check_entering(const EnvHandle* model_env, const Constraint& constraint);

/// Adds the copies in order; the caller holds the target's write lock. Every constraint is
/// checked with `check_entering` before anything is added. A taken or invalid name stops the
/// batch: the constraints added before it stay. An interrupt (`Interrupted`) stops it too and
/// takes back what this call added. The names used, in order.
[[nodiscard]] Result<std::vector<std::string>> add_batch(ConstraintCollection& target,
                                                         const EnvHandle* model_env,
                                                         ConstraintBatch batch);

/// The comparator of each constraint the first time it is met, in insertion order (at most three);
/// `Interrupted` when the interrupt hook asks to stop.
[[nodiscard]] Result<std::vector<Comparator>> comparators_in_order(
    const ConstraintCollection& collection);

}  // namespace ov
