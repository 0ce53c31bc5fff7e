// The rules for constraint names.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace ov {

/// Succeeds for no name and for a name that is not empty, starts with an alphabetic character
/// (ASCII letter or Unicode Alphabetic) and, lower-cased, starts with neither "inf" nor "nan".
/// Fails with `ConstraintNameInvalid` otherwise, quoting the name (or its first character) as
/// `quoted` does.
[[nodiscard]] Status validate_constraint_name(std::optional<std::string_view> name);

}  // namespace ov
