// Interned names of a text reader.
#include "translate/model/name_table.hpp"

#include <algorithm>
#include <functional>

namespace ov {
namespace {

uint64_t hash_name(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }

}  // namespace

uint32_t NameTable::intern(std::string_view name) {
  // Kept at most half full, so probe runs stay short.
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = hash_name(name);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) {
      const auto id = static_cast<uint32_t>(names_.size());
      names_.push_back(name);
      hashes_.push_back(hash);
      slots_[slot] = id + 1;
      return id;
    }
    if (hashes_[entry - 1] == hash && names_[entry - 1] == name) return entry - 1;
  }
}

std::optional<uint32_t> NameTable::find(std::string_view name) const noexcept {
  if (slots_.empty()) return std::nullopt;
  const uint64_t hash = hash_name(name);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return std::nullopt;
    if (hashes_[entry - 1] == hash && names_[entry - 1] == name) return entry - 1;
  }
}

std::vector<uint32_t> NameTable::sorted_ids() const {
  std::vector<uint32_t> ids(names_.size());
  for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;
  std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return names_[a] < names_[b]; });
  return ids;
}

void NameTable::grow() {
  const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (uint32_t id = 0; id < names_.size(); ++id) {
    size_t slot = hashes_[id] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = id + 1;
  }
}

}  // namespace ov
