// Sorting ids by the bytes of their names, the order of variables and columns in both formats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"

namespace ov {

/// Sorts `ids` by the bytes of `name_of(id)` (unsigned, a prefix before its extensions); the
/// names must be distinct. The first eight bytes are compared as one number, the rest only
/// between names that share them. Asks the interrupt hook as it goes; stopped (`Interrupted`),
/// it leaves `ids` as they were.
template <class NameOf>
[[nodiscard]] Status sort_by_name(std::vector<uint32_t>& ids, NameOf&& name_of) {
  struct Keyed {
    uint64_t prefix;
    uint32_t id;
  };
  InterruptPoll poll;
  std::vector<Keyed> keyed;
  keyed.reserve(ids.size());
  for (const uint32_t id : ids) {
    OV_TRY(poll.step());
    const std::string_view name = name_of(id);
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    keyed.push_back({prefix, id});
  }
  const auto less = [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return name_of(a.id) < name_of(b.id);
  };
  // Short runs sorted one at a time, then merged in pairs with a poll every few thousand items:
  // a single sort of a million names would hold Ctrl-C back for a tenth of a second.
  constexpr size_t kRun = 4096;
  const size_t n = keyed.size();
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = std::min(n, start + kRun);
    OV_TRY(poll.step(end - start));
    std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(start),
              keyed.begin() + static_cast<std::ptrdiff_t>(end), less);
  }
  std::vector<Keyed> merged(n > kRun ? n : 0);
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t low = 0; low < n; low += 2 * width) {
      const size_t middle = std::min(n, low + width);
      const size_t high = std::min(n, low + 2 * width);
      size_t a = low, b = middle, out = low;
      while (a < middle && b < high) {
        OV_TRY(poll.step());
        merged[out++] = less(keyed[b], keyed[a]) ? keyed[b++] : keyed[a++];
      }
      std::copy(keyed.begin() + static_cast<std::ptrdiff_t>(a),
                keyed.begin() + static_cast<std::ptrdiff_t>(middle), merged.begin() + out);
      std::copy(keyed.begin() + static_cast<std::ptrdiff_t>(b),
                keyed.begin() + static_cast<std::ptrdiff_t>(high),
                merged.begin() + out + (middle - a));
    }
    std::swap(keyed, merged);
  }
  for (size_t i = 0; i < n; ++i) ids[i] = keyed[i].id;
  return {};
}

}  // namespace ov
