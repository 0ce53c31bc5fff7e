// `PyEnvironment`: the Python class around a shared environment handle.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/environment/environment.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct PyEnvironment : PyClass<PyEnvironment, ClassId::PyEnvironment, EnvHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PyEnvironment";

  /// Another reference to the handle of a `PyEnvironment` (or subclass), or of the one in the
  /// object's `_env`; TypeError "Expected (Py)Environment" otherwise. Nothing is locked.
  static PyResult<EnvHandle> extract(PyObject* object);
  // `wrap(EnvHandle)` (inherited) makes a new `PyEnvironment` holding the handle.

  static void define(ClassBuilder<PyEnvironment>& c);
};

template <>
struct FromPy<EnvHandle> : ExtractVia<&PyEnvironment::extract> {};
template <>
struct ToPy<EnvHandle> : WrapAs<PyEnvironment> {};

/// Parameter converter form of `PyEnvironment::extract`, for `Arguments::get`.
inline PyResult<EnvHandle> extract_environment(PyObject* object) {
  return PyEnvironment::extract(object);
}

}  // namespace ov::py
