// The model and context arguments of the methods that run a pass, an analysis or the if-else
// directly.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/borrow.hpp"
#include "python/frame/convert.hpp"
#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/transform/pass/context.hpp"

namespace ov::py {

/// A `PyModel` itself (class or subclass; a holder of one in `_m` is refused): a copy of its
/// model taken under the model's read lock (environment shared). The copy is the call's own and
/// behind no lock, so Python code a run calls (an if-else condition) runs with no model locked.
struct ModelArg {
  Model model;
  static PyResult<ModelArg> extract(PyObject* object);
};
template <>
struct FromPy<ModelArg> : ExtractVia<&ModelArg::extract> {};

/// A `PyModel` itself, as `ModelArg` takes it, read where it lies: for the analyses, which run
/// no Python code and so may hold the model's read lock for their run (the poll hook runs none
/// either). Copying a large model first would take as long as a quick analysis, and freeing the
/// copy after would be a pause no poll breaks. The object's shared borrow is held until the
/// call ends, so that no Python code run meanwhile can change the model while it is read.
struct ModelInPlaceArg {
  SharedBorrow borrow;
  ModelHandle model;
  static PyResult<ModelInPlaceArg> extract(PyObject* object);
};
template <>
struct FromPy<ModelInPlaceArg> : ExtractVia<&ModelInPlaceArg::extract> {};

/// A `PyModel` itself, as `ModelArg` takes it, copied deeply (a new environment) straight from
/// the caller's model under its read lock: copying a large model first to a snapshot and then
/// again deeply would take twice as long, with no poll, and free the snapshot after.
struct ModelDeepCopyArg {
  Model model;
  static PyResult<ModelDeepCopyArg> extract(PyObject* object);
};
template <>
struct FromPy<ModelDeepCopyArg> : ExtractVia<&ModelDeepCopyArg::extract> {};

/// A `PyPassContext` (class or subclass), held under its shared borrow until the call ends.
struct ContextArg {
  SharedBorrow borrow;
  ContextHandle context;
  static PyResult<ContextArg> extract(PyObject* object);
};
template <>
struct FromPy<ContextArg> : ExtractVia<&ContextArg::extract> {};

/// A `PySolution` (class or subclass; a holder of one in `_s` is refused): another reference to
/// its handle, taken under the object's borrow. Nothing is locked yet.
struct SolutionArg {
  SolutionHandle handle;
  static PyResult<SolutionArg> extract(PyObject* object);

  /// A copy of the solution, a list at a time with a poll (millions of columns take a while);
  /// `Interrupted` when it asks to stop. The read lock is held for the copy only: a mapping that
  /// runs after it (Python code among it) never keeps a writer of the caller's solution waiting.
  [[nodiscard]] Result<Solution> copy() const {
    InterruptPoll poll;
    return handle.read()->clone(poll);
  }
};
template <>
struct FromPy<SolutionArg> : ExtractVia<&SolutionArg::extract> {};

}  // namespace ov::py
