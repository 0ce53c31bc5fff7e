// The model argument of the text writers: read where it is, under a borrow of its object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/borrow.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_ref.hpp"
#include "python/model/py_model.hpp"

namespace ov::py {

/// A `PyModel`, or an object holding one in `_m`, as `PyModel::extract` accepts it, but not
/// copied: a writer only reads the model, and copying a large one first (and freeing the copy
/// after) would take as long as writing it, with no poll. The object's shared borrow is held
/// until the call ends, so that Python code run meanwhile (a signal handler) cannot change the
/// model ("Already borrowed") while the writer holds its read lock.
struct ModelInPlace {
  PyRef object;  // keeps the borrowed object alive
  SharedBorrow borrow;
  ModelHandle model;

  static PyResult<ModelInPlace> extract(PyObject* object);
};

template <>
struct FromPy<ModelInPlace> : ExtractVia<&ModelInPlace::extract> {};

}  // namespace ov::py
