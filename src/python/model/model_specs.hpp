// `PyModelSpecs`: an immutable structural specification, its extractor, and the conversions of
// specifications and of sets of enumeration values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/model/model_specs.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/py_class.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {

struct PyModelSpecs : PyClass<PyModelSpecs, ClassId::PyModelSpecs, ModelSpecs> {
  static constexpr char kCapsule[] = "builtins.capsule.PyModelSpecs";

  /// A copy of the value of a `PyModelSpecs` not held exclusively, or of the one in the
  /// object's `_sp` (looked up once); TypeError "Expected (Py)ModelSpecs" otherwise.
  static PyResult<ModelSpecs> extract(PyObject* object);

  static void define(ClassBuilder<PyModelSpecs>& c);
};

template <>
struct FromPy<ModelSpecs> : ExtractVia<&PyModelSpecs::extract> {};
template <>
struct ToPy<ModelSpecs> : WrapAs<PyModelSpecs> {};

/// A sequence of enumeration values as a set.
template <HasEnumClass E>
struct FromPy<EnumSet<E>> {
  static PyResult<EnumSet<E>> extract(PyObject* object) {
    auto items = OV_TRY(extract_sequence<E>(object, &FromPy<E>::extract));
    EnumSet<E> set;
    for (E item : items) set.insert(item);
    return set;
  }
};

}  // namespace ov::py
