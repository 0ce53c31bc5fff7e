// Which per-sample value list a solution statistic reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

enum class ValueSource : uint8_t { Raw = 0, Obj = 1 };

/// The selected field's name: "raw_energies" or "obj_values".
constexpr std::string_view value_source_field(ValueSource source) noexcept {
  return source == ValueSource::Raw ? "raw_energies" : "obj_values";
}

}  // namespace ov
