// Conversions of Python arguments into native values.
#include "python/frame/extract.hpp"

#include <cstring>
#include <limits>

namespace ov::py {

// Builds the message in two steps, the actual type first and then `expected`; passing an int where
// "str" is expected gives "'int' object is not an instance of 'str'".
__attribute__((noinline, cold)) PendingPyError downcast_error(PyObject* object,
                                                              std::string_view expected) {
  std::string msg;
  if (object == Py_None) {
    msg = "'None' is not an instance of '";
  } else {
    msg = "'";
    PyObject* qualname = PyType_GetQualName(Py_TYPE(object));
    const char* utf8 = qualname != nullptr ? PyUnicode_AsUTF8(qualname) : nullptr;
    // A failed qualname lookup or UTF-8 conversion leaves an error set; it is cleared so the
    // TypeError built here is the only error, and the type's `tp_name` is used instead.
    if (utf8 == nullptr) PyErr_Clear();
    msg += utf8 != nullptr ? utf8 : Py_TYPE(object)->tp_name;
    // Released only after the append, because `utf8` points into the buffer owned by `qualname`.
    Py_XDECREF(qualname);
    msg += "' object is not an instance of '";
  }
  msg += expected;
  msg += '\'';
  return LazyPyError(PyExc::TypeError, std::move(msg));
}

// Shared by every integer extractor so all out-of-range inputs raise the same OverflowError text,
// whichever width failed.
__attribute__((noinline, cold)) PendingPyError integer_range_error() {
  return LazyPyError::fixed(PyExc::OverflowError,
                            "out of range integral type conversion attempted");
}

PyResult<std::string_view> extract_str(PyObject* object) {
  if (!PyUnicode_Check(object)) [[unlikely]]
    return py_fail(downcast_error(object, "str"));
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) [[unlikely]]
    return py_fail_fetched();
  return std::string_view(data, static_cast<size_t>(size));
}

PyResult<std::string_view> extract_bytes(PyObject* object) {
  if (!PyBytes_Check(object)) [[unlikely]]
    return py_fail(downcast_error(object, "bytes"));
  // The size is passed explicitly because bytes may contain zero bytes.
  return std::string_view(PyBytes_AS_STRING(object), static_cast<size_t>(PyBytes_GET_SIZE(object)));
}

PyResult<bool> extract_bool(PyObject* object) {
  // Only the two singletons pass directly, so an int such as 1 is refused with the type-mismatch
  // error rather than read by its truthiness.
  if (object == Py_True) return true;
  if (object == Py_False) return false;
  PyTypeObject* type = Py_TYPE(object);
  // A metaclass may compute `__module__` in Python code.
  PyObject* module = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__");
  bool numpy_bool = false;
  if (module != nullptr) {
    const char* module_name = PyUnicode_Check(module) ? PyUnicode_AsUTF8(module) : nullptr;
    const char* name = type->tp_name;
    // Only the last dotted part of `tp_name` is compared, so a `tp_name` of "numpy.bool" is tested
    // as "bool".
    if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
    numpy_bool = module_name != nullptr && std::strcmp(module_name, "numpy") == 0 &&
                 (std::strcmp(name, "bool_") == 0 || std::strcmp(name, "bool") == 0);
    Py_DECREF(module);
  }
  // An error left by the `__module__` lookup or its UTF-8 conversion goes to
  // `discard_ordinary_error`, and the extraction ends only if that call fails.
  if (PyErr_Occurred()) OV_TRY(discard_ordinary_error());
  if (!numpy_bool) return py_fail(downcast_error(object, "bool"));
  if (type->tp_as_number == nullptr || type->tp_as_number->nb_bool == nullptr) {
    return py_fail(PyExc::TypeError, std::string("object of type '") + type->tp_name +
                                         "' does not define a '__bool__' conversion");
  }
  // `nb_bool` returns -1 with an error set, otherwise 0 or 1.
  int truth = type->tp_as_number->nb_bool(object);
  if (truth < 0) return py_fail_fetched();
  return truth != 0;
}

PyResult<double> extract_float(PyObject* object) {
  // Only an exact float is read directly; a subclass or any other object goes through the
  // interpreter's conversion, where -1.0 is ambiguous and the pending error decides.
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return py_fail_fetched();
  return value;
}

PyResult<int64_t> extract_int64(PyObject* object) {
  // A result of -1 is also a valid value, so only a pending error marks failure; 2**63 overflows
  // here and gets the uniform range error.
  long long value = PyLong_AsLongLong(object);
  if (value == -1 && PyErr_Occurred()) [[unlikely]] {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      return py_fail(integer_range_error());
    }
    return py_fail_fetched();
  }
  return static_cast<int64_t>(value);
}

PyResult<int32_t> extract_int32(PyObject* object) {
  // Narrows through the 64-bit path, so 2**31 passes that step, fails the bound check and raises
  // the same OverflowError.
  auto value = extract_int64(object);
  if (!value) return py_fail(std::move(value).error());
  if (*value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return py_fail(integer_range_error());
  }
  return static_cast<int32_t>(*value);
}

PyResult<uint32_t> extract_uint32(PyObject* object) {
  auto value = extract_uint64(object);
  if (!value) return py_fail(std::move(value).error());
  if (*value > std::numeric_limits<uint32_t>::max()) return py_fail(integer_range_error());
  return static_cast<uint32_t>(*value);
}

PyResult<uint64_t> extract_uint64(PyObject* object) {
  // `PyLong_AsUnsignedLongLong` accepts only int objects, so `__index__` is applied first.
  PyObject* index = PyNumber_Index(object);
  if (index == nullptr) return py_fail_fetched();
  unsigned long long value = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  // The all-ones value 2**64-1 is a valid result, so a pending error decides; a negative int such
  // as -1 raises OverflowError here and becomes the range error.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      return py_fail(integer_range_error());
    }
    return py_fail_fetched();
  }
  return static_cast<uint64_t>(value);
}

PyResult<uint64_t> extract_non_negative(int64_t value) {
  if (value < 0) {
    // For example, -5 gives "Expected a non-negative number, received: -5".
    return py_fail(PyExc::ValueError,
                   "Expected a non-negative number, received: " + std::to_string(value));
  }
  return static_cast<uint64_t>(value);
}

PyResult<PyObject*> extract_capsule(PyObject* object) {
  if (!PyCapsule_CheckExact(object)) return py_fail(downcast_error(object, "PyCapsule"));
  return object;
}

PyResult<PyObject*> extract_tuple(PyObject* object, Py_ssize_t length) {
  if (!PyTuple_Check(object)) return py_fail(downcast_error(object, "tuple"));
  Py_ssize_t actual = PyTuple_GET_SIZE(object);
  if (actual != length) {
    // For example, (1, 2, 3) with `length` 2 gives "expected tuple of length 2, but got tuple of
    // length 3".
    return py_fail(PyExc::ValueError, "expected tuple of length " + std::to_string(length) +
                                          ", but got tuple of length " + std::to_string(actual));
  }
  return object;
}

}  // namespace ov::py
