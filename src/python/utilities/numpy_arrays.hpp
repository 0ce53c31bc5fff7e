// NumPy arrays: a caller's array read in place through the buffer protocol, and new arrays made
// through NumPy itself (float64 matrices, float64 and uint64 vectors).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// The element types read from callers. NumPy's dtypes of one kind and size in the native byte
// order are equivalent: int64 is C `long` or `long long`, uint64 either unsigned one.
enum class ArrayDtype : uint8_t { Float64, Int64, Uint64 };

// A read-only borrow of a caller's array for one call; the array cannot be resized while it
// lasts. Released by the destructor, which must run attached.
class ArrayView {
 public:
  /// An instance of `numpy.ndarray` (or a subclass) with `ndim` dimensions and a dtype
  /// equivalent to `dtype`; TypeError otherwise ("'{}' object cannot be converted to
  /// 'PyArray<T, D>'", "dimensionality mismatch:\n from={}, to={}", "type mismatch:\n from={},
  /// to={}"). NumPy that is not imported cannot have made the object.
  static PyResult<ArrayView> extract(PyObject* object, int ndim, ArrayDtype dtype);

  ArrayView(ArrayView&& other) noexcept;
  ArrayView& operator=(ArrayView&&) = delete;
  ArrayView(const ArrayView&) = delete;
  ~ArrayView();

  Py_ssize_t dim(int axis) const noexcept { return view_.shape[axis]; }
  /// Bytes between neighbours along `axis` (negative for a reversed view).
  Py_ssize_t stride(int axis) const noexcept { return view_.strides[axis]; }
  /// The first element's address; aligned only when `is_contiguous`.
  const void* data() const noexcept { return view_.buf; }
  /// The number of elements.
  size_t size() const noexcept { return static_cast<size_t>(view_.len / view_.itemsize); }
  /// Aligned and C- or Fortran-contiguous (NumPy's flags), or without elements: readable as
  /// one run of elements in memory order.
  bool is_contiguous() const noexcept;
  /// The elements in memory order; the view must be contiguous and of `T`'s dtype.
  template <class T>
  std::span<const T> elements() const noexcept {
    if (size() == 0) return {};
    return std::span<const T>(static_cast<const T*>(view_.buf), size());
  }

 private:
  ArrayView() noexcept = default;
  Py_buffer view_{};
};

/// TypeError "The given array is not contiguous or is misaligned."
PendingPyError not_contiguous_error();

namespace numpy_detail {

/// `numpy.empty(count)`: float64, C order, its values unset. (`numpy.zeros` of memory the
/// allocator reuses clears it all at once, a pause no poll can break.)
PyResult<PyRef> empty(size_t count);
/// The writable data of such an array, for `write(std::span<double>)`; its failure (a stop) is
/// the failure.
PyResult<void> write_data(PyObject* array, size_t count,
                          Status (*write)(std::span<double>, const void*), const void* context);
/// Sets every value to 0.0, a piece at a time; `Interrupted` when the hook asks to stop between
/// pieces.
Status clear(std::span<double> data);
/// `array.reshape(rows, cols)`.
PyResult<PyRef> reshape(PyObject* array, size_t rows, size_t cols);

}  // namespace numpy_detail

/// A new one-dimensional, C-ordered, writable array owning a copy of `values` (dtype float64,
/// or uint64).
PyResult<PyRef> new_float64_vector(std::span<const double> values);
PyResult<PyRef> new_uint64_vector(std::span<const uint64_t> values);

/// A new writable, C-ordered float64 array of shape (rows, cols): made one-dimensional, cleared
/// a piece at a time asking the interrupt hook between pieces, then `fill(std::span<double>)` (a
/// `Status`: a stop ends it) writes over its rows·cols values (row-major), then reshaped.
template <class Fill>
PyResult<PyRef> new_float64_matrix(size_t rows, size_t cols, const Fill& fill) {
  const size_t count = rows * cols;
  PyRef flat = OV_TRY(numpy_detail::empty(count));
  OV_TRY(numpy_detail::write_data(
      flat.get(), count,
      [](std::span<double> data, const void* context) -> Status {
        OV_TRY(numpy_detail::clear(data));
        return (*static_cast<const Fill*>(context))(data);
      },
      &fill));
  return numpy_detail::reshape(flat.get(), rows, cols);
}

}  // namespace ov::py
