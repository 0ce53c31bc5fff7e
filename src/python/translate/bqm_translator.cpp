// `PyBqmTranslator`: a model as binary-quadratic-model arrays and such arrays as a model.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "python/frame/class_builder.hpp"
#include "python/model/py_model.hpp"
#include "python/translate/array_args.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/enums.hpp"
#include "translate/model/qubo/bqm_back_translate.hpp"
#include "translate/model/qubo/bqm_translate.hpp"

namespace ov::py {

namespace {

using BqmTuple = std::tuple<double, std::vector<double>, std::vector<double>, std::vector<int32_t>,
                            std::vector<int32_t>, Vtype, std::vector<std::string>>;

// The lists are made after the model's lock is released.
Result<BqmTuple> from_ov(PyModelPayload model) {
  BqmParts parts = OV_TRY(model_to_bqm(*model.model.read()));
  return BqmTuple{parts.offset,          std::move(parts.linear), std::move(parts.quadratic),
                  std::move(parts.rows), std::move(parts.cols),   parts.vtype,
                  std::move(parts.names)};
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
  OV_TRY(check_group({{"quads", coefficients.size()},
                      {"quads_rows", rows.size()},
                      {"quads_cols", cols.size()}}));
  OV_TRY(as_py_result(builder.add_quadratic(coefficients, rows, cols)));
  return PyModel::from_model(std::move(builder).finish());
}

}  // namespace

void PyBqmTranslator::define(ClassBuilder<PyBqmTranslator>& c) {
  c.static_method<"to_ov(vars, vtype, offset, linears, linear_indices, quads, quads_rows, "
                  "quads_cols, name)",
                  &to_ov>();
  c.static_method<"from_ov(model)", &from_ov>();
}

}  // namespace ov::py
