// Name lookups of the text renderers.
#pragma once

#include <cstdint>
#include <string>

#include "core/environment/environment.hpp"

namespace ov {

/// The name of variable `idx`, read under the environment's read lock for this one lookup.
/// Every variable of a rendered object must exist: a removed one panics with the lookup's
/// error text, so the call that asked for the text fails.
[[nodiscard]] std::string variable_name(const EnvHandle& env, uint32_t idx);

}  // namespace ov
