// NumPy arrays as solutions exchange them: new one-dimensional float64 and uint64 arrays filled
// from native lists, and callers' float64 arrays borrowed read-only through the buffer protocol.
//
// No NumPy headers: new arrays come from `numpy.empty` (looked up once) and are filled through
// their buffer, so NumPy is imported on the first array made, never by a module import.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// A new one-dimensional, C-ordered, writable float64 array owning a copy of `values`.
PyResult<PyRef> new_float64_vector(std::span<const double> values);
/// The same with dtype uint64.
PyResult<PyRef> new_uint64_vector(std::span<const uint64_t> values);

// Why an object is no float64 array of the asked dimensions.
struct ArrayMismatch {
  enum class Kind : uint8_t { NotArray, Dimensions, Dtype };
  Kind kind;
  int ndim;  // the object's, for `Dimensions`
};

// A read-only borrow of a caller's float64 array for one call; the array cannot be resized while
// it lasts. Released by the destructor, which must run attached.
class Float64Array {
 public:
  /// `object` when it is a `numpy.ndarray` (or subclass) with `ndim` dimensions whose dtype is
  /// equivalent to float64 (8-byte floats in the native byte order). Nothing is raised: NumPy
  /// that is not imported cannot have made the object, and a dtype without a buffer form is a
  /// dtype mismatch like any other.
  static std::expected<Float64Array, ArrayMismatch> borrow(PyObject* object, int ndim);

  Float64Array(Float64Array&& other) noexcept;
  Float64Array& operator=(Float64Array&&) = delete;
  Float64Array(const Float64Array&) = delete;
  ~Float64Array();

  size_t extent(int axis) const noexcept { return static_cast<size_t>(view_.shape[axis]); }
  /// Bytes between neighbours along `axis` (may be negative).
  ptrdiff_t stride(int axis) const noexcept { return view_.strides[axis]; }
  /// The first element's address; may be unaligned.
  const std::byte* data() const noexcept { return static_cast<const std::byte*>(view_.buf); }
  /// Aligned and contiguous in C or Fortran order, or without elements: one run of elements.
  bool is_contiguous() const noexcept;
  /// The elements of a contiguous array in memory order.
  std::span<const double> elements() const noexcept;

 private:
  Float64Array() noexcept = default;
  Py_buffer view_{};
};

/// The TypeError texts of a refused two-dimensional float64 argument: "'{}' object is not an
/// instance of 'ndarray'", "dimensionality mismatch:\n from={}, to={}" or "type mismatch:\n
/// from={dtype}, to=float64".
PendingPyError array_mismatch_error(PyObject* object, const ArrayMismatch& mismatch, int ndim);

/// TypeError "The given array is not contiguous or is misaligned."
PendingPyError not_contiguous_error();

}  // namespace ov::py
