// Variables made under the model's write lock, singly and as index-named arrays.
#include "core/model/model_variables.hpp"

#include <algorithm>
#include <string>

namespace ov {

// Makes variables in a shared model's environment while holding the model's write lock: a single
// variable, by the fallback path when the spec asks for it, or an index-named array in one batch.
// element_count gives an array's size without overflowing.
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
    // A zero axis makes the count 0, but later axes are still checked, so {0, 2^63} gives nullopt,
    // not 0.
    if (axis == 0) {
      empty = true;
      continue;
    }
    // Dividing before multiplying keeps product within INT64_MAX without overflow: {2^32, 2^31}
    // fails, since 2^31 > (2^63-1)/2^32 = 2^31-1.
    if (axis > kLimit / product) return std::nullopt;
    product *= axis;
  }
  return empty ? 0 : product;
}

Result<std::vector<uint32_t>> add_model_variable_array(const ModelHandle& model,
                                                       std::string_view name,
                                                       std::span<const uint64_t> shape,
                                                       const VariableSpec& spec,
                                                       std::string_view delimiter) {
  auto guard = model.write();
  return Environment::add_variables(guard->environment, name, shape, delimiter, spec.vtype,
                                    spec.bounds, spec.with_fallback);
}

}  // namespace ov
