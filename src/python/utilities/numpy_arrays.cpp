// NumPy arrays read through the buffer protocol and made through NumPy's own functions.
#include "python/utilities/numpy_arrays.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "base/interrupt.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

// These process-wide cells each hold one object that is looked up once. They are the ndarray type,
// the numpy module, numpy.empty, and the float64 and uint64 dtypes.
constinit DetachedOnceCell g_ndarray;
constinit DetachedOnceCell g_numpy;
constinit DetachedOnceCell g_empty;
constinit DetachedOnceCell g_float64;
constinit DetachedOnceCell g_uint64;

// `numpy.ndarray`, or null (no error) while NumPy is not imported.
PyObject* ndarray_type() {
  // PyImport_GetModule only looks in the already-imported modules and does not import. A program
  // that never imported NumPy therefore gets null here with no error set.
  return g_ndarray.get_or_fill([]() -> PyObject* {
    PyRef name = PyRef::steal(PyUnicode_FromString("numpy"));
    if (!name) return nullptr;
    PyRef module = PyRef::steal(PyImport_GetModule(name.get()));
    if (!module) return nullptr;
    PyObject* type = PyObject_GetAttrString(module.get(), "ndarray");
    // A non-type ndarray attribute is dropped, so the result is null instead.
    if (type != nullptr && !PyType_Check(type)) Py_CLEAR(type);
    return type;
  });
}

PyObject* numpy_module() {
  // Unlike ndarray_type, this imports NumPy when needed, because making a result array needs the
  // module.
  return g_numpy.get_or_fill([] { return PyImport_ImportModule("numpy"); });
}

// `numpy.<name>`, looked up once into `cell`.
PyObject* numpy_attribute(DetachedOnceCell& cell, const char* name) {
  return cell.get_or_fill([&]() -> PyObject* {
    PyObject* numpy = numpy_module();
    return numpy == nullptr ? nullptr : PyObject_GetAttrString(numpy, name);
  });
}

// `numpy.empty(count, dtype)` holding a copy of the `count` items of `item_size` bytes at `data`.
PyResult<PyRef> new_vector(DetachedOnceCell& dtype_cell, const char* dtype_name, const void* data,
                           size_t count, size_t item_size) {
  // numpy.empty and the dtype object come from their cells, so only the first call pays for the
  // attribute lookups.
  PyObject* empty = numpy_attribute(g_empty, "empty");
  if (empty == nullptr) return py_fail_fetched();
  PyObject* dtype = numpy_attribute(dtype_cell, dtype_name);
  if (dtype == nullptr) return py_fail_fetched();
  PyRef length = PyRef::steal(PyLong_FromSize_t(count));
  if (!length) return py_fail_fetched();
  PyObject* args[] = {length.get(), dtype};
  PyRef array = PyRef::steal(PyObject_Vectorcall(empty, args, 2, nullptr));
  if (!array) return py_fail_fetched();
  // An empty array needs no copy, so no buffer is requested and no copy is made from data.
  if (count == 0) return array;
  Py_buffer view;
  // The view is writable and C-contiguous, so one memcpy of count*item_size bytes fills the items
  // in order. For example, three float64 items copy 24 bytes.
  if (PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) {
    return py_fail_fetched();
  }
  std::memcpy(view.buf, data, count * item_size);
  PyBuffer_Release(&view);
  return array;
}

// This spells the requested dtype for the mismatch message.
constexpr std::string_view dtype_name(ArrayDtype dtype) {
  switch (dtype) {
    case ArrayDtype::Float64:
      return "float64";
    case ArrayDtype::Int64:
      return "int64";
    case ArrayDtype::Uint64:
      return "uint64";
  }
  // This is reached only for a value outside the three cases.
  return "";
}

// A buffer format of one native 8-byte item of the dtype.
bool format_matches(const char* format, ArrayDtype dtype) {
  // A null format means unsigned bytes under the buffer protocol, so it never matches.
  std::string_view f = format != nullptr ? format : "B";
  // At most one byte-order prefix is dropped, and only when it means native order. On a
  // little-endian machine "<d" becomes "d" and matches Float64, while ">d" keeps two characters
  // and fails.
  if (!f.empty() &&
      (f[0] == '@' || f[0] == '=' || (f[0] == '<' && std::endian::native == std::endian::little) ||
       (f[0] == '>' && std::endian::native == std::endian::big))) {
    f.remove_prefix(1);
  }
  if (f.size() != 1) return false;
  switch (dtype) {
    case ArrayDtype::Float64:
      return f[0] == 'd';
    case ArrayDtype::Int64:
      // 'l' and 'q' are both accepted. The separate itemsize check of 8 rejects a 4-byte C long.
      return f[0] == 'l' || f[0] == 'q';
    case ArrayDtype::Uint64:
      return f[0] == 'L' || f[0] == 'Q';
  }
  return false;
}

// A stop raised while the dtype is read or printed is the error instead.
__attribute__((noinline, cold)) PendingPyError dtype_mismatch(PyObject* object, ArrayDtype dtype) {
  // A missing dtype attribute gives "?" in the message, so it reads, for example, "type
  // mismatch:\n from=int32, to=float64".
  PyRef actual = PyRef::steal(PyObject_GetAttrString(object, "dtype"));
  std::string from = "?";
  if (actual) {
    auto text = object_text(actual.get());
    if (!text) return std::move(text).error();
    from = std::move(*text);
  } else if (auto discarded = discard_ordinary_error(); !discarded) {
    return std::move(discarded).error();
  }
  std::string text = "type mismatch:\n from=" + from + ", to=";
  text += dtype_name(dtype);
  return LazyPyError(PyExc::TypeError, std::move(text));
}

__attribute__((noinline, cold)) PendingPyError not_an_array(PyObject* object) {
  std::string text = "'";
  // The type's qualified name is used when it can be read. Otherwise the pending error is cleared
  // and tp_name is used.
  PyObject* qualname = PyType_GetQualName(Py_TYPE(object));
  const char* utf8 = qualname != nullptr ? PyUnicode_AsUTF8(qualname) : nullptr;
  if (utf8 == nullptr) PyErr_Clear();
  text += utf8 != nullptr ? utf8 : Py_TYPE(object)->tp_name;
  Py_XDECREF(qualname);
  text += "' object cannot be converted to 'PyArray<T, D>'";
  return LazyPyError(PyExc::TypeError, std::move(text));
}

}  // namespace

PyResult<ArrayView> ArrayView::extract(PyObject* object, int ndim, ArrayDtype dtype) {
  PyObject* ndarray = ndarray_type();
  // Null with an error set means the lookup itself failed. Null without one means NumPy is not
  // loaded, so the object cannot be an array.
  if (ndarray == nullptr && PyErr_Occurred()) return py_fail_fetched();
  if (ndarray == nullptr || !PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(ndarray))) {
    return py_fail(not_an_array(object));
  }
  ArrayView array;
  // Dtypes without a buffer form (objects of some kinds, dates) are a mismatch like any other.
  if (PyObject_GetBuffer(object, &array.view_, PyBUF_RECORDS_RO) < 0) {
    OV_TRY(discard_ordinary_error());
    return py_fail(dtype_mismatch(object, dtype));
  }
  if (array.view_.ndim != ndim) {
    return py_fail(PyExc::TypeError,
                   "dimensionality mismatch:\n from=" + std::to_string(array.view_.ndim) +
                       ", to=" + std::to_string(ndim));
  }
  // Both the item size and the format must agree, because a format alone does not fix the width on
  // every platform.
  if (array.view_.itemsize != 8 || !format_matches(array.view_.format, dtype)) {
    return py_fail(dtype_mismatch(object, dtype));
  }
  return array;
}

// Clearing obj leaves the moved-from view with nothing to release in its destructor.
ArrayView::ArrayView(ArrayView&& other) noexcept : view_(other.view_) { other.view_.obj = nullptr; }

ArrayView::~ArrayView() {
  if (view_.obj != nullptr) PyBuffer_Release(&view_);
}

bool ArrayView::is_contiguous() const noexcept {
  // An empty view counts as contiguous whatever its address.
  if (size() == 0) return true;
  const auto address = reinterpret_cast<uintptr_t>(view_.buf);
  // The buffer must be 8-byte aligned and contiguous in either C or Fortran order ('A').
  return address % alignof(double) == 0 &&
         PyBuffer_IsContiguous(const_cast<Py_buffer*>(&view_), 'A') != 0;
}

PyResult<PyRef> new_float64_vector(std::span<const double> values) {
  return new_vector(g_float64, "float64", values.data(), values.size(), sizeof(double));
}

PyResult<PyRef> new_uint64_vector(std::span<const uint64_t> values) {
  return new_vector(g_uint64, "uint64", values.data(), values.size(), sizeof(uint64_t));
}

PendingPyError not_contiguous_error() {
  return LazyPyError::fixed(PyExc::TypeError,
                            "The given array is not contiguous or is misaligned.");
}

namespace numpy_detail {

// The dtype is passed as the string "float64" here, not as the cached dtype object.
PyResult<PyRef> empty(size_t count) {
  PyObject* numpy = numpy_module();
  if (numpy == nullptr) return py_fail_fetched();
  PyRef array = PyRef::steal(
      PyObject_CallMethod(numpy, "empty", "(ns)", static_cast<Py_ssize_t>(count), "float64"));
  if (!array) return py_fail_fetched();
  return array;
}

Status clear(std::span<double> data) {
  // A piece of 512 KiB is cleared, fresh pages faulted in, in well under a millisecond.
  constexpr size_t kPiece = size_t{1} << 16;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    // Interrupts are checked only before pieces after the first, so a vector of at most 65536
    // doubles is never interrupted.
    if (at > 0) OV_TRY(check_interrupt());
    std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), std::min(kPiece, data.size() - at),
                0.0);
  }
  return {};
}

PyResult<void> write_data(PyObject* array, size_t count,
                          Status (*write)(std::span<double>, const void*), const void* context) {
  // The array must hold at least count float64 items, such as one made by empty(count).
  if (count == 0) return {};
  Py_buffer view;
  if (PyObject_GetBuffer(array, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) {
    return py_fail_fetched();
  }
  Status written = write(std::span<double>(static_cast<double*>(view.buf), count), context);
  // The buffer is released before the status is looked at, so a failing write still releases it.
  PyBuffer_Release(&view);
  return as_py_result(std::move(written));
}

PyResult<PyRef> reshape(PyObject* array, size_t rows, size_t cols) {
  // If rows*cols differs from the array's size, NumPy raises and that error becomes the failure.
  PyRef shaped = PyRef::steal(PyObject_CallMethod(
      array, "reshape", "(nn)", static_cast<Py_ssize_t>(rows), static_cast<Py_ssize_t>(cols)));
  if (!shaped) return py_fail_fetched();
  return shaped;
}

}  // namespace numpy_detail

}  // namespace ov::py
