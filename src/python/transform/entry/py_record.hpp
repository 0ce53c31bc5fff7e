// `PyTransformationRecord`: the Python face of a transformation record, and the conversion of
// pass errors into Python exceptions that hands a failed run's record to the caller.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transpiler/pass_error.hpp"
#include "transpiler/record.hpp"

namespace ov::py {

// Owns its record exclusively and never changes it; everything handed out is a copy.
struct PyTransformationRecord
    : PyClass<PyTransformationRecord, ClassId::PyTransformationRecord, TransformationRecord> {
  /// A copy of the record of a `PyTransformationRecord` (class or subclass); the downcast error
  /// naming "PyTransformationRecord" otherwise.
  static PyResult<TransformationRecord> extract(PyObject* object);
  // `wrap(TransformationRecord)` (inherited) makes a new record object.

  static void define(ClassBuilder<PyTransformationRecord>& c);
};

template <>
struct FromPy<TransformationRecord> : ExtractVia<&PyTransformationRecord::extract> {};
template <>
struct ToPy<TransformationRecord> : WrapAs<PyTransformationRecord> {};

/// The exception of a pass error: the core error of `into_error_with_record`, raised as its
/// Python exception (a Python cause kept as `__cause__`). When that error carries a record, the
/// exception gets it as the attribute `record`; should that attachment fail, the exception is
/// raised without it.
PendingPyError error_to_pyerr_with_record(
    TranspileError error, std::optional<TransformationRecord> record = std::nullopt);

/// A pass result as a body's result: the value, or the error without a record.
template <class T>
PyResult<T> pass_result(PassResult<T>&& result) {
  if (!result) [[unlikely]]
    return py_fail(error_to_pyerr_with_record(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace ov::py
