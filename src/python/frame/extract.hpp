// Argument extractors shared by all classes, and the type-mismatch error they raise.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "python/error/py_error.hpp"
#include "python/frame/arguments.hpp"

namespace ov::py {

/// TypeError "'{}' object is not an instance of '{}'" (qualified type name of `object`, then
/// `expected`), or "'None' is not an instance of '{}'" for None.
PendingPyError downcast_error(PyObject* object, std::string_view expected);

/// A str or str subclass: its UTF-8 text, valid while `object` lives.
PyResult<std::string_view> extract_str(PyObject* object);
/// A bytes or bytes subclass: its content, valid while `object` lives.
PyResult<std::string_view> extract_bytes(PyObject* object);
/// A bool, or a NumPy bool scalar through its truth slot; never truthiness of other objects.
PyResult<bool> extract_bool(PyObject* object);
/// A float directly; anything else through the interpreter's float conversion.
PyResult<double> extract_float(PyObject* object);
/// The interpreter's integer conversion (int, bool, `__index__`).
PyResult<int64_t> extract_int64(PyObject* object);
PyResult<int32_t> extract_int32(PyObject* object);
PyResult<uint32_t> extract_uint32(PyObject* object);
PyResult<uint64_t> extract_uint64(PyObject* object);
/// ValueError "Expected a non-negative number, received: {}" for a negative value.
PyResult<uint64_t> extract_non_negative(int64_t value);
/// An object of exactly the capsule type (borrowed).
PyResult<PyObject*> extract_capsule(PyObject* object);
/// A tuple (or subclass) of exactly `length` items (borrowed).
PyResult<PyObject*> extract_tuple(PyObject* object, Py_ssize_t length);
/// OverflowError "out of range integral type conversion attempted".
PendingPyError integer_range_error();

// The parsed arguments of one call: borrowed references by parameter position, null where an
// optional parameter was not given. `get` adds the note "while processing '{}'" to a failure.
class Arguments {
 public:
  Arguments(const ParameterDescription& desc, PyObject* const* values) noexcept
      : desc_(&desc), values_(values) {}

  PyObject* operator[](size_t i) const noexcept { return values_[i]; }
  bool given(size_t i) const noexcept { return values_[i] != nullptr; }
  /// Given and not None.
  bool present(size_t i) const noexcept { return values_[i] != nullptr && values_[i] != Py_None; }
  const char* name(size_t i) const noexcept { return desc_->name(i); }

  /// Runs `extract(object)` on parameter i (which must be given).
  template <class Extract>
  auto get(size_t i, Extract&& extract) const -> decltype(extract(nullptr)) {
    auto result = extract(values_[i]);
    if (!result) [[unlikely]]
      return py_fail(noted(std::move(result).error(), i));
    return result;
  }
  /// As `get`, with `fallback` when parameter i was not given.
  template <class Extract, class T>
  auto get_or(size_t i, Extract&& extract, T fallback) const -> decltype(extract(nullptr)) {
    if (values_[i] == nullptr) return fallback;
    return get(i, std::forward<Extract>(extract));
  }
  /// Adds this parameter's note to an error raised while converting it.
  PendingPyError noted(PendingPyError error, size_t i) const {
    return with_argument_note(std::move(error), desc_->name(i));
  }

 private:
  const ParameterDescription* desc_;
  PyObject* const* values_;
};

}  // namespace ov::py
