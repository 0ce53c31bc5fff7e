// Constraint kinds of model specifications.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

enum class Ctype : uint8_t {
  Unconstrained = 0,
  Equality = 1,
  Inequality = 2,
  LessEqual = 3,
  GreaterEqual = 4,
};

// One per enumerator, 0 to 4; `ctype_name` holds as many names.
inline constexpr int kCtypeCount = 5;

constexpr std::string_view ctype_name(Ctype ctype) noexcept {
  constexpr std::string_view kNames[] = {"Unconstrained", "Equality", "Inequality", "LessEqual",
                                         "GreaterEqual"};
  // Indexes by the underlying value, so `ctype` must be one of the five enumerators.
  return kNames[static_cast<uint8_t>(ctype)];
}

}  // namespace ov
