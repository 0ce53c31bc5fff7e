// Sorting ids by the bytes of their names, the order of variables and columns in both formats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ov {

/// Sorts `ids` by the bytes of `name_of(id)` (unsigned, a prefix before its extensions). The
/// first eight bytes are compared as one number, the rest only between names that share them.
template <class NameOf>
void sort_by_name(std::vector<uint32_t>& ids, NameOf&& name_of) {
  struct Keyed {
    uint64_t prefix;
    uint32_t id;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(ids.size());
  for (const uint32_t id : ids) {
    const std::string_view name = name_of(id);
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    keyed.push_back({prefix, id});
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return name_of(a.id) < name_of(b.id);
  });
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].id;
}

}  // namespace ov
