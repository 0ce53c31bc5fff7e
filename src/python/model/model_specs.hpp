// `PyModelSpecs`: an immutable structural specification, its extractor, the test of one
// specification against another's limits, and the list maker of variable types.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "core/model/model_specs.hpp"
#include "core/model/specs_satisfies.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct PyModelSpecs : PyClass<PyModelSpecs, ClassId::PyModelSpecs, ModelSpecs> {
  static constexpr char kCapsule[] = "builtins.capsule.PyModelSpecs";

  /// A copy of the value of a `PyModelSpecs` not held exclusively, or of the one in the
  /// object's `_sp` (looked up once); TypeError "Expected (Py)ModelSpecs" otherwise.
  static PyResult<ModelSpecs> extract(PyObject* object);
};

/// A new list of the `PyVtype` singletons of `vtypes`, in order.
PyResult<PyRef> wrap_vtype_list(const std::vector<Vtype>& vtypes);

}  // namespace ov::py
