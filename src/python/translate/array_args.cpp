// The QUBO matrix and the name lists of the array translators.
#include "python/translate/array_args.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"

namespace ov::py {

// The float64 view is tried first and the int64 view only after it fails; `integer` records which
// one matched, so that later reads pick the matching element type.
PyResult<QuboMatrixArg> QuboMatrixArg::extract(PyObject* object) {
  auto f64 = ArrayView::extract(object, 2, ArrayDtype::Float64);
  std::optional<QuboMatrixArg> matrix;
  if (f64) {
    matrix.emplace(QuboMatrixArg{std::move(*f64), false});
  } else {
    // A failure that `propagate_stop` passes on ends the extraction here; any other failure falls
    // through to the int64 attempt.
    OV_TRY(propagate_stop(f64));
    auto i64 = ArrayView::extract(object, 2, ArrayDtype::Int64);
    if (!i64) {
      static constexpr std::array<std::string_view, 2> kForms{"F64", "I64"};
      std::array<PendingPyError, 2> failures{
          field_extraction_error("QuboType::F64", std::move(f64).error()),
          field_extraction_error("QuboType::I64", std::move(i64).error())};
      // Both failures go into one TypeError, labelled by form in the order they were tried.
      return py_fail(enum_extraction_error("QuboType", kForms, failures));
    }
    matrix.emplace(QuboMatrixArg{std::move(*i64), true});
  }
  // The matrix is read as n·n entries with n its first dimension.
  const Py_ssize_t rows = matrix->array.dim(0), cols = matrix->array.dim(1);
  // For example, a (3, 4) array is refused with "its shape is (3, 4)." and is never read.
  if (rows != cols) {
    return py_fail(PyExc::TypeError, "The QUBO matrix must be square, its shape is (" +
                                         std::to_string(rows) + ", " + std::to_string(cols) + ").");
  }
  return std::move(*matrix);
}

PyResult<NameList> NameList::extract(PyObject* object) {
  auto names =
      OV_TRY(extract_sequence<std::string>(object, [](PyObject* item) -> PyResult<std::string> {
        // Each item must itself be a str, and its text is copied into the list.
        return std::string(OV_TRY(extract_str(item)));
      }));
  return NameList{std::move(names)};
}

}  // namespace ov::py
