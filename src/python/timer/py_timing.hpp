// `PyTiming`: the Python class of a timing record, and a timing as an argument (a copy) and as a
// result (a new `PyTiming` of its own).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "core/solution/timing.hpp"
#include "core/utils/shared.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

using TimingHandle = Shared<Timing>;

// Each `PyTiming` holds a handle of its own: solutions keep plain copies, so no change through a
// `PyTiming` reaches a solution or another `PyTiming`.
struct PyTiming : PyClass<PyTiming, ClassId::PyTiming, TimingHandle> {
  /// A copy of the timing of a `PyTiming` (or subclass; no attribute route), taken under its read
  /// lock after the object's shared borrow has been released; the type-mismatch error naming
  /// "PyTiming" otherwise.
  static PyResult<Timing> snapshot(PyObject* object);
  // `wrap(TimingHandle)` (inherited) makes a new `PyTiming`; `downcast` is the class check.

  static void define(ClassBuilder<PyTiming>& c);
};

/// A timing argument is a copy; a timing result a new `PyTiming` around a new handle.
template <>
struct FromPy<Timing> : ExtractVia<&PyTiming::snapshot> {};
template <>
struct ToPy<Timing> {
  static PyResult<PyRef> convert(Timing timing) {
    return PyTiming::wrap(TimingHandle::make(std::move(timing)));
  }
};

}  // namespace ov::py
