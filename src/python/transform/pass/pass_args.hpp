// The model and context arguments of the methods that run a pass, an analysis or the if-else
// directly.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/borrow.hpp"
#include "python/frame/convert.hpp"
#include "python/model/py_model.hpp"
#include "python/transform/pass/context.hpp"

namespace ov::py {

/// A `PyModel` itself (class or subclass; a holder of one in `_m` is refused): a copy of its
/// model taken under the model's read lock (environment shared), with new metadata.
struct ModelArg {
  PyModelPayload snapshot;
  static PyResult<ModelArg> extract(PyObject* object);
};
template <>
struct FromPy<ModelArg> : ExtractVia<&ModelArg::extract> {};

/// A `PyPassContext` (class or subclass), held under its shared borrow until the call ends.
struct ContextArg {
  SharedBorrow borrow;
  ContextHandle context;
  static PyResult<ContextArg> extract(PyObject* object);
};
template <>
struct FromPy<ContextArg> : ExtractVia<&ContextArg::extract> {};

}  // namespace ov::py
