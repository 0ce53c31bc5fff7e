// The NumPy array arguments of the QUBO and BQM translators, and their list of names.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "python/frame/convert.hpp"
#include "python/utilities/numpy_arrays.hpp"

namespace ov::py {

// A one-dimensional array of `Dtype`.
template <ArrayDtype Dtype>
struct VectorArg {
  ArrayView array;
};
using Float64Vector = VectorArg<ArrayDtype::Float64>;
using Uint64Vector = VectorArg<ArrayDtype::Uint64>;

template <ArrayDtype Dtype>
struct FromPy<VectorArg<Dtype>> {
  static PyResult<VectorArg<Dtype>> extract(PyObject* object) {
    return VectorArg<Dtype>{OV_TRY(ArrayView::extract(object, 1, Dtype))};
  }
};

// The QUBO matrix: a square two-dimensional array of float64 (`F64`, tried first) or int64
// (`I64`) elements.
struct QuboMatrixArg {
  ArrayView array;
  bool integer;
  /// The forms in order; TypeError "failed to extract enum QuboType ('F64 | I64')" with each
  /// form's failure, or TypeError for a matrix whose two dimensions differ.
  static PyResult<QuboMatrixArg> extract(PyObject* object);
};

template <>
struct FromPy<QuboMatrixArg> : ExtractVia<&QuboMatrixArg::extract> {};

// A sequence of str (a single str is refused), copied.
struct NameList {
  std::vector<std::string> names;
  static PyResult<NameList> extract(PyObject* object);
};

template <>
struct FromPy<NameList> : ExtractVia<&NameList::extract> {};

}  // namespace ov::py
