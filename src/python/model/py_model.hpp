// `PyModel`: the Python class of a model: a shared model handle with the object's metadata map,
// and the makers and the extractor every class taking or returning a model uses.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/model/model.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "python/model/model_metadata.hpp"

namespace ov::py {

struct PyModelPayload {
  ModelHandle model;
  MetadataHandle metadata;
};

struct PyModel : PyClass<PyModel, ClassId::PyModel, PyModelPayload> {
  static constexpr char kCapsule[] = "builtins.capsule.PyModel";

  /// The model in a new handle with a new, empty metadata map.
  static PyModelPayload from_model(Model model);
  /// The model argument of every method taking one: a snapshot of a `PyModel` not held
  /// exclusively, or of the one in the object's `_m` (a copy taken under its read lock, polled,
  /// the environment shared), in a new handle with a new, empty metadata map; TypeError
  /// "Expected (Py)Model".
  static PyResult<PyModelPayload> extract(PyObject* object);
  // `wrap(PyModelPayload)` (inherited) makes a new `PyModel`; `downcast` is the class check.

  static void define(ClassBuilder<PyModel>& c);
};

/// A model argument is a snapshot (`PyModel::extract`); a payload result a new `PyModel`.
template <>
struct FromPy<PyModelPayload> : ExtractVia<&PyModel::extract> {};
template <>
struct ToPy<PyModelPayload> : WrapAs<PyModel> {};

}  // namespace ov::py
