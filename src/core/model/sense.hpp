// The optimisation sense of a model.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

enum class Sense : uint8_t { Min = 0, Max = 1 };

/// Debug name: "Min" or "Max".
constexpr std::string_view sense_name(Sense sense) noexcept {
  return sense == Sense::Min ? "Min" : "Max";
}

/// Text form: "Minimize" or "Maximize".
constexpr std::string_view sense_text(Sense sense) noexcept {
  return sense == Sense::Min ? "Minimize" : "Maximize";
}

}  // namespace ov
