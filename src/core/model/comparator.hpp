// How the two sides of a constraint compare.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

enum class Comparator : uint8_t { Eq = 0, Le = 1, Ge = 2 };

/// Debug name: "Eq", "Le" or "Ge".
constexpr std::string_view comparator_name(Comparator c) noexcept {
  constexpr std::string_view kNames[] = {"Eq", "Le", "Ge"};
  return kNames[static_cast<uint8_t>(c)];
}

/// Symbol: "==", "<=" or ">=".
constexpr std::string_view comparator_symbol(Comparator c) noexcept {
  constexpr std::string_view kSymbols[] = {"==", "<=", ">="};
  return kSymbols[static_cast<uint8_t>(c)];
}

}  // namespace ov
