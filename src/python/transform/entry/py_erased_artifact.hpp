// `PyErasedArtifact`: an artifact as a record stores it (type tag and bytes), with `restore()`
// back into the concrete artifact class; and the class of a Python-defined pass's artifact.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transpiler/record.hpp"

namespace ov::py {

struct PyErasedArtifact : PyClass<PyErasedArtifact, ClassId::PyErasedArtifact, ErasedArtifact> {
  /// A copy of the artifact of a `PyErasedArtifact`; the downcast error naming
  /// "PyErasedArtifact" otherwise.
  static PyResult<ErasedArtifact> extract(PyObject* object);

  static void define(ClassBuilder<PyErasedArtifact>& c);
};

template <>
struct FromPy<ErasedArtifact> : ExtractVia<&PyErasedArtifact::extract> {};
template <>
struct ToPy<ErasedArtifact> : WrapAs<PyErasedArtifact> {};

}  // namespace ov::py
