// `PyBqmTranslator`: a model as binary-quadratic-model arrays and such arrays as a model.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "python/frame/class_builder.hpp"
#include "python/model/py_model.hpp"
#include "python/translate/array_args.hpp"
#include "python/translate/model_arg.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/polled_list.hpp"
#include "translate/model/qubo/bqm_back_translate.hpp"
#include "translate/model/qubo/bqm_translate.hpp"

namespace ov::py {

namespace {

// The lists are made with no lock held, asking the interrupt hook every few thousand items.

// A list of positions below `ints.size()`; each int is made once and shared by the items.
PyResult<PyRef> position_list(std::span<const int32_t> positions, std::vector<PyRef>& ints,
                              InterruptPoll& poll) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(positions.size())));
  if (!list) return py_fail_fetched();
  for (size_t k = 0; k < positions.size(); ++k) {
    OV_TRY(as_py_result(poll.step()));
    PyRef& item = ints[static_cast<size_t>(positions[k])];
    if (!item) {
      item = PyRef::steal(PyLong_FromLong(positions[k]));
      if (!item) return py_fail_fetched();
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), Py_NewRef(item.get()));
  }
  return list;
}

// The model is read where it is, not copied; the tuple is made after its lock is released.
PyResult<PyRef> from_ov(ModelInPlace model) {
  BqmParts parts = OV_TRY(as_py_result(model_to_bqm(*model.model.read())));
  std::vector<PyRef> ints(parts.names.size());
  InterruptPoll poll;
  std::array<PyRef, 7> items;
  items[0] = OV_TRY(ToPy<double>::convert(parts.offset));
  items[1] = OV_TRY(ToPy<PolledList<double>>::convert({std::move(parts.linear)}));
  items[2] = OV_TRY(ToPy<PolledList<double>>::convert({std::move(parts.quadratic)}));
  items[3] = OV_TRY(position_list(parts.rows, ints, poll));
  items[4] = OV_TRY(position_list(parts.cols, ints, poll));
  // The lists hold the ints now, and a stop later frees no more than they do.
  std::vector<PyRef>().swap(ints);
  std::vector<int32_t>().swap(parts.rows);
  std::vector<int32_t>().swap(parts.cols);
  items[5] = OV_TRY(ToPy<Vtype>::convert(parts.vtype));
  items[6] = OV_TRY(ToPy<PolledList<std::string>>::convert({std::move(parts.names)}));
  PyRef tuple = PyRef::steal(PyTuple_New(std::size(items)));
  if (!tuple) return py_fail_fetched();
  for (size_t k = 0; k < std::size(items); ++k) {
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), items[k].release());
  }
  return tuple;
}

// ValueError naming the arrays of one group when their lengths differ: the arrays are parallel,
// and reading only their common length would drop entries without a word.
PyResult<void> check_group(std::initializer_list<std::pair<std::string_view, size_t>> arrays) {
  const size_t length = arrays.begin()->second;
  bool same = true;
  for (const auto& [array, size] : arrays) same = same && size == length;
  if (same) return {};
  std::string names, sizes;
  size_t i = 0;
  for (const auto& [array, size] : arrays) {
    const char* separator = i == 0 ? "" : i + 1 == arrays.size() ? " and " : ", ";
    names += separator;
    names += array;
    sizes += separator;
    sizes += std::to_string(size);
    ++i;
  }
  return py_fail(PyExc::ValueError,
                 names + " must have the same length, their lengths are " + sizes);
}

template <class T, ArrayDtype D>
PyResult<std::span<const T>> contiguous(const VectorArg<D>& vector) {
  if (!vector.array.is_contiguous()) return py_fail(not_contiguous_error());
  return vector.array.template elements<T>();
}

// The arrays of each group are checked right before their terms are added.
PyResult<PyModelPayload> to_ov(NameList vars, Vtype vtype, double offset, Float64Vector linears,
                               Uint64Vector linear_indices, Float64Vector quads,
                               Uint64Vector quads_rows, Uint64Vector quads_cols,
                               Optional<std::string_view> name) {
  std::optional<std::string> model_name;
  if (name) model_name.emplace(*name);
  BqmBuilder builder =
      OV_TRY(as_py_result(BqmBuilder::create(vars.names, vtype, offset, std::move(model_name))));

  const auto indices = OV_TRY(contiguous<uint64_t>(linear_indices));
  const auto linear = OV_TRY(contiguous<double>(linears));
  OV_TRY(check_group({{"linears", linear.size()}, {"linear_indices", indices.size()}}));
  OV_TRY(as_py_result(builder.add_linear(linear, indices)));

  const auto coefficients = OV_TRY(contiguous<double>(quads));
  const auto rows = OV_TRY(contiguous<uint64_t>(quads_rows));
  const auto cols = OV_TRY(contiguous<uint64_t>(quads_cols));
  OV_TRY(check_group(
      {{"quads", coefficients.size()}, {"quads_rows", rows.size()}, {"quads_cols", cols.size()}}));
  OV_TRY(as_py_result(builder.add_quadratic(coefficients, rows, cols)));
  return PyModel::from_model(OV_TRY(as_py_result(std::move(builder).finish())));
}

}  // namespace

void PyBqmTranslator::define(ClassBuilder<PyBqmTranslator>& c) {
  c.static_method<
      "to_ov(vars, vtype, offset, linears, linear_indices, quads, quads_rows, "
      "quads_cols, name)",
      &to_ov>();
  c.static_method<"from_ov(model)", &from_ov>();
}

}  // namespace ov::py
