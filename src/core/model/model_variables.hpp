// Variables created through a shared model: one at a time, or an array of them named by index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/environment/environment.hpp"
#include "core/model/model.hpp"

namespace ov {

// What a new variable is made with.
struct VariableSpec {
  Vtype vtype = Vtype::Binary;
  std::optional<LazyBounds> bounds;
  bool with_fallback = false;  // a taken name gets a fallback instead of failing
};

/// One variable in the model's environment, under the model's write lock (the environment's own
/// lock is taken inside).
[[nodiscard]] Result<VarRef> add_model_variable(const ModelHandle& model, std::string_view name,
                                                const VariableSpec& spec);

/// The element count of an array of `shape` (0 when an axis is 0); nullopt when the product of
/// the non-zero axes passes the largest int64.
[[nodiscard]] std::optional<uint64_t> element_count(std::span<const uint64_t> shape) noexcept;

/// The `element_count(shape)` variables of an array in row-major order, element (i, j, ...)
/// named `name` followed by i, j, ... in decimal joined by `delimiter`, under the model's write
/// lock in one batch (`Environment::add_variables`); their indices. Each is added as
/// `add_model_variable` would; the first failure ends the call and the variables made before it
/// stay, but an interruption or a failed allocation takes the whole batch back.
[[nodiscard]] Result<std::vector<uint32_t>> add_model_variable_array(
    const ModelHandle& model, std::string_view name, std::span<const uint64_t> shape,
    const VariableSpec& spec, std::string_view delimiter);

}  // namespace ov
