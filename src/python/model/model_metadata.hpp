// `ModelMetadata` (text keys to Python objects, behind a shared lock) and `PyModelMetadata`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <unordered_map>

#include "core/utils/shared.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// Values are the stored objects themselves. The map holds Python references, so its last handle
// must be released on an attached thread (object release, capsule destructor).
struct ModelMetadata {
  std::unordered_map<std::string, PyRef> entries;
};

using MetadataHandle = Shared<ModelMetadata>;

struct PyModelMetadata : PyClass<PyModelMetadata, ClassId::PyModelMetadata, MetadataHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PyModelMetadata";

  /// Another reference to the map of a `PyModelMetadata` (or subclass), taken under its shared
  /// borrow; the type-mismatch error naming the class otherwise.
  static PyResult<MetadataHandle> extract(PyObject* object);

  static void define(ClassBuilder<PyModelMetadata>& c);
};

template <>
struct FromPy<MetadataHandle> : ExtractVia<&PyModelMetadata::extract> {};
template <>
struct ToPy<MetadataHandle> : WrapAs<PyModelMetadata> {};

}  // namespace ov::py
