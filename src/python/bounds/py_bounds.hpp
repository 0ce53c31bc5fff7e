// `PyBounds`: the Python bounds value (resolved sides or sides as given), and `BoundArg`, the
// reading of every `lower`/`upper` argument.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>

#include "core/environment/bound.hpp"
#include "core/utils/shared.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

// Resolved sides (made by the system) or the sides exactly as a caller gave them.
using PyBoundsContent = std::variant<Bounds, LazyBounds>;
using BoundsHandle = Shared<PyBoundsContent>;

/// The content's sides in lazy form (a resolved side is a given side of the same kind).
LazyBounds lazy_sides(const PyBoundsContent& content) noexcept;

struct PyBounds : PyClass<PyBounds, ClassId::PyBounds, BoundsHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PyBounds";

  /// The handle of a `PyBounds`, or of the one in the object's `_b`; TypeError
  /// "Expected (Py)Bounds" otherwise.
  static PyResult<BoundsHandle> extract(PyObject* object);
  /// A new `PyBounds` around a new resolved content.
  static PyResult<PyRef> wrap_resolved(const Bounds& bounds) {
    return wrap(BoundsHandle::make(PyBoundsContent(bounds)));
  }
};

// One `lower`/`upper` argument: the `PyUnbounded` class or an instance of it, None (not
// given), or a number. Use with `Arguments::get_or(i, &BoundArg::extract, LazySide{})`.
struct BoundArg {
  /// PyOrvelaError "Expected float, None, or 'Unbounded'" for anything else.
  static PyResult<LazySide> extract(PyObject* object);
};

}  // namespace ov::py
