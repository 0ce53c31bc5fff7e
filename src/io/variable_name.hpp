// Name lookups of the text renderers.
#pragma once

#include <cstdint>
#include <string>

#include "core/environment/environment.hpp"

namespace ov {

/// The name of variable `idx`, read under the environment's read lock for this one lookup.
/// A variable removed since (by a model substitution on a shared environment) gives
/// `VariableNotExisting` with the index, which the text's caller returns.
[[nodiscard]] Result<std::string> variable_name(const EnvHandle& env, uint32_t idx);

}  // namespace ov
