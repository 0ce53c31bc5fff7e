// `PySolution`: the Python class of a solution, a shared solution handle; the extractor every
// method taking a solution uses, and a solution as an argument and as a result.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/solution/solution.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct PySolution : PyClass<PySolution, ClassId::PySolution, SolutionHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PySolution";

  /// Another reference to the handle (no copy) of a `PySolution` (or subclass) not held
  /// exclusively, or of the one in the object's `_s`; TypeError "Expected (Py)Solution"
  /// otherwise (the attribute lookup's own error discarded). Nothing is locked.
  static PyResult<SolutionHandle> extract(PyObject* object);
  // `wrap(SolutionHandle)` (inherited) makes a new `PySolution`; `downcast` (inherited) is the
  // class check naming "PySolution", for callers that take a `PySolution` proper.

  static void define(ClassBuilder<PySolution>& c);
};

/// A solution argument shares the caller's solution; a handle result is a new `PySolution` on it.
template <>
struct FromPy<SolutionHandle> : ExtractVia<&PySolution::extract> {};
template <>
struct ToPy<SolutionHandle> : WrapAs<PySolution> {};
/// A solution value as a result: put behind a new handle of its own.
template <>
struct ToPy<Solution> {
  static PyResult<PyRef> convert(Solution solution) {
    return PySolution::wrap(SolutionHandle::make(std::move(solution)));
  }
};

}  // namespace ov::py
