// Variable types.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

enum class Vtype : uint8_t { Binary = 0, InvertedBinary = 1, Spin = 2, Integer = 3, Real = 4 };

inline constexpr int kVtypeCount = 5;

/// The type's name in messages and texts ("Binary", "InvertedBinary", ...).
constexpr std::string_view vtype_name(Vtype vtype) noexcept {
  constexpr std::string_view kNames[] = {"Binary", "InvertedBinary", "Spin", "Integer", "Real"};
  return kNames[static_cast<uint8_t>(vtype)];
}

}  // namespace ov
