// The writers' refusal of a number that their format's reader would not read back.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace ov {

/// `Translation` "{format} files cannot carry the number {value} in the objective", or "in
/// constraint '{name}'" when `constraint` names one: a writer refuses the whole model rather
/// than write text that reads back as another number, or as a variable named "inf" or "NaN".
[[nodiscard]] Error unwritable_number(std::string_view format, double value,
                                      std::optional<std::string_view> constraint);

}  // namespace ov
