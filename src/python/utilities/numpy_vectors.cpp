// NumPy arrays made through `numpy.empty` and filled through their buffer; callers' arrays read
// through the buffer protocol.
#include "python/utilities/numpy_vectors.hpp"

#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

// Each cell caches one NumPy object once it has been looked up: `numpy.empty`, the float64 and
// uint64 dtype objects, and the `numpy.ndarray` type.
constinit DetachedOnceCell g_empty;
constinit DetachedOnceCell g_float64;
constinit DetachedOnceCell g_uint64;
constinit DetachedOnceCell g_ndarray;

// PyImport_ImportModule imports NumPy if it is not loaded yet. The result is the attribute as a
// new reference, or null with the Python error set, which callers turn into their failure through
// py_fail_fetched.
PyObject* numpy_attribute(const char* name) {
  PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return nullptr;
  return PyObject_GetAttrString(numpy.get(), name);
}

// `numpy.ndarray`, or null (no error) while NumPy is not imported.
PyObject* ndarray_type() {
  // PyImport_GetModule only looks in the modules already loaded and never imports. An object can
  // pass the `ndarray` check only if NumPy was imported first. Every error here is cleared, so
  // borrowing raises nothing.
  return g_ndarray.get_or_fill([]() -> PyObject* {
    PyRef name = PyRef::steal(PyUnicode_FromString("numpy"));
    if (!name) {
      PyErr_Clear();
      return nullptr;
    }
    PyRef module = PyRef::steal(PyImport_GetModule(name.get()));
    if (!module) {
      PyErr_Clear();
      return nullptr;
    }
    PyObject* type = PyObject_GetAttrString(module.get(), "ndarray");
    // An attribute that is not a type counts as absent. This keeps the cast to PyTypeObject in
    // `borrow` valid.
    if (type == nullptr || !PyType_Check(type)) {
      PyErr_Clear();
      Py_CLEAR(type);
    }
    return type;
  });
}

// `numpy.empty(count, dtype)` holding a copy of the `count` items at `data`.
PyResult<PyRef> new_vector(DetachedOnceCell& dtype_cell, const char* dtype_name, const void* data,
                           size_t count, size_t item_size) {
  PyObject* empty = g_empty.get_or_fill([] { return numpy_attribute("empty"); });
  if (empty == nullptr) return py_fail_fetched();
  PyObject* dtype = dtype_cell.get_or_fill([&] { return numpy_attribute(dtype_name); });
  if (dtype == nullptr) return py_fail_fetched();
  PyRef length = PyRef::steal(PyLong_FromSize_t(count));
  if (!length) return py_fail_fetched();
  // Called as `numpy.empty(count, dtype)` with two positional arguments.
  PyObject* args[] = {length.get(), dtype};
  PyRef array = PyRef::steal(PyObject_Vectorcall(empty, args, 2, nullptr));
  if (!array) return py_fail_fetched();
  // With no elements, no buffer is requested and nothing is copied, so an empty span's data
  // pointer is never read.
  if (count == 0) return array;
  Py_buffer view;
  // A fresh `numpy.empty` array is writable and C-contiguous, so `view.buf` is one run of
  // count·item_size bytes. For example, 3 doubles take 24 bytes.
  if (PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) {
    return py_fail_fetched();
  }
  std::memcpy(view.buf, data, count * item_size);
  // The buffer is released before the array is returned, so the caller can resize it.
  PyBuffer_Release(&view);
  return array;
}

// A buffer format of one native 8-byte float.
bool is_float64_format(const char* format) {
  // A null format means unsigned bytes under the buffer protocol, which never matches. A '<' or
  // '>' prefix is dropped only when it names the native order. On a little-endian machine "<d"
  // becomes "d" and matches, while ">d" stays ">d" and is refused.
  std::string_view f = format != nullptr ? format : "B";
  if (!f.empty() && (f[0] == '@' || f[0] == '=' ||
                     (f[0] == '<' && std::endian::native == std::endian::little) ||
                     (f[0] == '>' && std::endian::native == std::endian::big))) {
    f.remove_prefix(1);
  }
  return f == "d";
}

}  // namespace

PyResult<PyRef> new_float64_vector(std::span<const double> values) {
  return new_vector(g_float64, "float64", values.data(), values.size(), sizeof(double));
}

PyResult<PyRef> new_uint64_vector(std::span<const uint64_t> values) {
  return new_vector(g_uint64, "uint64", values.data(), values.size(), sizeof(uint64_t));
}

// The type is checked before any buffer is taken. After that, every early return destroys `array`,
// and the destructor releases the buffer.
std::expected<Float64Array, ArrayMismatch> Float64Array::borrow(PyObject* object, int ndim) {
  PyObject* ndarray = ndarray_type();
  if (ndarray == nullptr || !PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(ndarray))) {
    return std::unexpected(ArrayMismatch{ArrayMismatch::Kind::NotArray, 0});
  }
  Float64Array array;
  // PyBUF_RECORDS_RO asks for shape, strides and format, read-only. When an array cannot give such
  // a buffer, its dtype is reported as the mismatch. `obj` is nulled so that the destructor
  // releases nothing.
  if (PyObject_GetBuffer(object, &array.view_, PyBUF_RECORDS_RO) < 0) {
    PyErr_Clear();
    array.view_.obj = nullptr;
    return std::unexpected(ArrayMismatch{ArrayMismatch::Kind::Dtype, 0});
  }
  if (array.view_.ndim != ndim) {
    return std::unexpected(ArrayMismatch{ArrayMismatch::Kind::Dimensions, array.view_.ndim});
  }
  // Both the item size and the format must match. A format such as "<d" on a big-endian machine
  // fails the format test.
  if (array.view_.itemsize != sizeof(double) || !is_float64_format(array.view_.format)) {
    return std::unexpected(ArrayMismatch{ArrayMismatch::Kind::Dtype, ndim});
  }
  return array;
}

// Only one owner may release the buffer, so the moved-from view loses its `obj`.
Float64Array::Float64Array(Float64Array&& other) noexcept : view_(other.view_) {
  other.view_.obj = nullptr;
}

Float64Array::~Float64Array() {
  // A null `obj` marks a moved-from view or one whose buffer request failed.
  if (view_.obj != nullptr) PyBuffer_Release(&view_);
}

bool Float64Array::is_contiguous() const noexcept {
  // An array without elements counts as contiguous whatever its pointer is.
  if (view_.len == 0) return true;
  const auto address = reinterpret_cast<uintptr_t>(view_.buf);
  // 'A' accepts either C or Fortran order. Alignment is tested apart from that, because a view
  // starting at an odd byte offset can be contiguous and still misaligned.
  return address % alignof(double) == 0 &&
         PyBuffer_IsContiguous(const_cast<Py_buffer*>(&view_), 'A') != 0;
}

std::span<const double> Float64Array::elements() const noexcept {
  if (view_.len == 0) return {};
  // The element count is the byte length over 8. For example, a 2×3 array has `len` 48, which
  // gives 6 elements. The caller must have checked `is_contiguous`.
  return {static_cast<const double*>(view_.buf), static_cast<size_t>(view_.len) / sizeof(double)};
}

__attribute__((noinline, cold)) PendingPyError array_mismatch_error(PyObject* object,
                                                                    const ArrayMismatch& mismatch,
                                                                    int ndim) {
  // NotArray and Dimensions return inside the switch. Only Dtype falls through to the dtype text
  // below.
  switch (mismatch.kind) {
    case ArrayMismatch::Kind::NotArray:
      return downcast_error(object, "ndarray");
    case ArrayMismatch::Kind::Dimensions:
      return LazyPyError(PyExc::TypeError, "dimensionality mismatch:\n from=" +
                                               std::to_string(mismatch.ndim) +
                                               ", to=" + std::to_string(ndim));
    case ArrayMismatch::Kind::Dtype:
      break;
  }
  PyRef dtype = PyRef::steal(PyObject_GetAttrString(object, "dtype"));
  // If reading `dtype` fails, the text is "?" and that error is cleared, so the TypeError built
  // here is the only one raised.
  std::string from = dtype ? object_text(dtype.get()) : "?";
  if (!dtype) PyErr_Clear();
  return LazyPyError(PyExc::TypeError, "type mismatch:\n from=" + from + ", to=float64");
}

}  // namespace ov::py
