// Batches of constraints: the argument forms (`ConstraintsIn`, `MaybeNamedVariants`, `NameIn`)
// and their preparation into copies outside every lock; the core adds them to a collection.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "core/model/constraint_batch.hpp"
#include "core/model/constraint_collection.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// One element of a sequence that may carry names: `NamedA` (name, constraint), `NamedB`
// (constraint, name) or `Not` (a constraint alone, no name).
struct MaybeNamed {
  ConstraintHandle constraint;
  std::optional<std::string> name;
};

// The `constraints` argument of a batch: `Ca` a one-dimensional NumPy object array (elements
// read later), `Cc` a collection object's content, `Cv` constraints, `Ncv` maybe-named ones.
struct ConstraintsIn {
  enum class Kind : uint8_t { Ca = 0, Cc = 1, Cv = 2, Ncv = 3 };
  std::variant<PyRef, PyConstraintCollectionContent, std::vector<ConstraintHandle>,
               std::vector<MaybeNamed>>
      value;

  Kind kind() const noexcept { return static_cast<Kind>(value.index()); }

  /// The four forms in order; when all fail, the TypeError "failed to extract enum
  /// ConstraintsIn ('Ca | Cc | Cv | Ncv')" with each form's failure.
  static PyResult<ConstraintsIn> extract(PyObject* object);
};

// The `name` argument: one string (positional names "{s}_{i}") or one name per constraint.
struct NameIn {
  std::variant<std::string, std::vector<std::string>> value;

  /// A str, then a sequence of str; otherwise the TypeError "failed to extract enum NameIn
  /// ('S | SV')". None (no names) is the caller's `Optional`.
  static PyResult<NameIn> extract(PyObject* object);
};

template <>
struct FromPy<ConstraintsIn> : ExtractVia<&ConstraintsIn::extract> {};
template <>
struct FromPy<NameIn> : ExtractVia<&NameIn::extract> {};

/// Checks the pairing of forms and the lengths, reads array elements and copies each constraint
/// under its own read lock (a collection under its holder's read lock). Errors: `Internal` for a
/// names sequence with `Cc`/`Ncv` or a length mismatch, `Dtype` (cause: the TypeError) for an
/// array element that is no constraint. Nothing is added anywhere.
PyResult<ConstraintBatch> prepare_batch(ConstraintsIn constraints, std::optional<NameIn> names);

/// A list of the names `add_batch` gives the items, made before the target is locked with a
/// poll every few thousand items (a stop then leaves the target as it was): a str for each name
/// an item brings (given, or its constraint's own); a null slot where the target picks one.
/// Only `with_added_names` may read it.
PyResult<PyRef> brought_names(const ConstraintBatch& batch);
/// `brought` with its null slots set from `added`, the names `add_batch` returned.
PyResult<PyRef> with_added_names(PyRef brought, const std::vector<std::string>& added);

}  // namespace ov::py
