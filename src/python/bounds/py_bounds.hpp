// `PyBounds`: the Python bounds value (resolved sides or sides as given), and the reading of
// every `lower`/`upper` argument.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>

#include "core/environment/bound.hpp"
#include "core/utils/shared.hpp"
#include "python/frame/convert.hpp"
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

  static void define(ClassBuilder<PyBounds>& c);
};

template <>
struct FromPy<BoundsHandle> : ExtractVia<&PyBounds::extract> {};
template <>
struct ToPy<BoundsHandle> : WrapAs<PyBounds> {};

/// One side given as an argument: the `PyUnbounded` class or an instance of it, or a number;
/// PyOrvelaError "Expected float, None, or 'Unbounded'" for anything else. A `lower`/`upper`
/// parameter is `Optional<Bound>` (a `LazySide`): left out or None gives no side.
template <>
struct FromPy<Bound> {
  static PyResult<Bound> extract(PyObject* object);
};
/// A side as Python sees it: the `PyUnbounded` class, or a float.
template <>
struct ToPy<Bound> {
  static PyResult<PyRef> convert(Bound side);
};

// One `lower`/`upper` argument read by `Arguments::get_or(i, &BoundArg::extract, LazySide{})`:
// as `FromPy<Bound>`, with None for no side.
struct BoundArg {
  static PyResult<LazySide> extract(PyObject* object);
};

}  // namespace ov::py
