// The default Sqids blocklist: lower-case words of letters and digits, sorted.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ov {

inline constexpr size_t kSqidsBlocklistSize = 560;
extern const std::array<std::string_view, kSqidsBlocklistSize> kSqidsBlocklist;

}  // namespace ov
