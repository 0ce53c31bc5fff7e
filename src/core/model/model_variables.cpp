// Variables made under the model's write lock, singly and as index-named arrays.
#include "core/model/model_variables.hpp"

#include <algorithm>
#include <string>

namespace ov {

Result<VarRef> add_model_variable(const ModelHandle& model, std::string_view name,
                                  const VariableSpec& spec) {
  auto guard = model.write();
  if (spec.with_fallback) {
    return Environment::add_variable_with_fallback(guard->environment, name, spec.vtype,
                                                   spec.bounds);
  }
  return Environment::add_variable(guard->environment, name, spec.vtype, spec.bounds);
}

std::optional<uint64_t> element_count(std::span<const uint64_t> shape) noexcept {
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
  uint64_t product = 1;
  bool empty = false;
  for (uint64_t axis : shape) {
    if (axis == 0) {
      empty = true;
      continue;
    }
    if (axis > kLimit / product) return std::nullopt;
    product *= axis;
  }
  return empty ? 0 : product;
}

Result<std::vector<VarRef>> add_model_variable_array(const ModelHandle& model,
                                                     std::string_view name,
                                                     std::span<const uint64_t> shape,
                                                     uint64_t count, const VariableSpec& spec,
                                                     std::string_view delimiter) {
  // The count comes from the caller: reserve no more than a bounded amount up front.
  constexpr uint64_t kReserveLimit = uint64_t{1} << 20;
  std::vector<VarRef> out;
  out.reserve(static_cast<size_t>(std::min(count, kReserveLimit)));
  std::vector<uint64_t> index(shape.size(), 0);
  std::string element_name;
  for (uint64_t n = 0; n < count; ++n) {
    element_name.assign(name);
    for (size_t axis = 0; axis < index.size(); ++axis) {
      if (axis > 0) element_name += delimiter;
      element_name += std::to_string(index[axis]);
    }
    out.push_back(OV_TRY(add_model_variable(model, element_name, spec)));
    for (size_t axis = index.size(); axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
  return out;
}

}  // namespace ov
