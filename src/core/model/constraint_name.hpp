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

/// The first character of `name` (a byte of broken UTF-8) where no constraint name may start
/// with it, as it is neither an ASCII letter nor Unicode Alphabetic: the one character of the
/// name that this rule's refusal quotes. Empty otherwise, for an empty name too.
[[nodiscard]] std::string_view refused_first_character(std::string_view name);

}  // namespace ov
