// The view and iterator classes of a solution: one result row (`PyResultView`), one sample
// (`PySampleView`), and the iterators over rows, samples and one sample's values. Each holds the
// solution's own handle (no copy) and reads it live, every row checked against what it reads.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "core/solution/solution.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "python/sol/sample_ref.hpp"

namespace ov::py {

// One row's results.
struct ResultRef {
  SolutionHandle solution;
  uint64_t row;
};
// The next row of a walk over results, samples, or one sample's values.
struct ResultCursor {
  SolutionHandle solution;
  uint64_t position = 0;
};
struct SamplesCursor {
  SolutionHandle solution;
  uint64_t position = 0;
};
struct ValueCursor {
  SolutionHandle solution;
  uint64_t row;
  uint64_t position = 0;
};

struct PyResultView : PyClass<PyResultView, ClassId::PyResultView, ResultRef> {
  static void define(ClassBuilder<PyResultView>& c);
};
struct PyResultIterator : PyClass<PyResultIterator, ClassId::PyResultIterator, ResultCursor> {
  static void define(ClassBuilder<PyResultIterator>& c);
};

// `SampleRef` (solution handle and row) is also what expression and model evaluation take.
struct PySampleView : PyClass<PySampleView, ClassId::PySampleView, SampleRef> {
  /// The handle and row of a `PySampleView` (or subclass), read under its shared borrow; the
  /// type-mismatch error naming "PySampleView" otherwise. The solution is not locked.
  static PyResult<SampleRef> extract(PyObject* object);
  static void define(ClassBuilder<PySampleView>& c);
};
struct PySamplesIterator : PyClass<PySamplesIterator, ClassId::PySamplesIterator, SamplesCursor> {
  static void define(ClassBuilder<PySamplesIterator>& c);
};
struct PySampleIterator : PyClass<PySampleIterator, ClassId::PySampleIterator, ValueCursor> {
  static void define(ClassBuilder<PySampleIterator>& c);
};

template <>
struct ToPy<ResultRef> : WrapAs<PyResultView> {};
template <>
struct ToPy<ResultCursor> : WrapAs<PyResultIterator> {};
template <>
struct ToPy<SampleRef> : WrapAs<PySampleView> {};
template <>
struct FromPy<SampleRef> : ExtractVia<&PySampleView::extract> {};
template <>
struct ToPy<SamplesCursor> : WrapAs<PySamplesIterator> {};
template <>
struct ToPy<ValueCursor> : WrapAs<PySampleIterator> {};

/// A value of a column: an int for Binary, Spin and Integer, a float for Real.
template <>
struct ToPy<SampleValue> {
  static PyResult<PyRef> convert(SampleValue value);
};

}  // namespace ov::py
