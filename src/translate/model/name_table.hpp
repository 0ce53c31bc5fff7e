// Interned names of a text reader: ids in first-seen order, looked up by open addressing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace ov {

// Holds views: the texts of the names must outlive the table. A slot carries the name's first
// eight bytes, its length and part of its hash, so a lookup of a short name reads one slot and
// nothing else; large models meet their variables in any order, and each extra read would be
// a cache miss.
class NameTable {
 public:
  /// The id of `name`, registered under the next id when new. `Interrupted` when the interrupt
  /// hook asks to stop while the table grows (millions of names take a tenth of a second to
  /// place anew), the table then as it was.
  [[nodiscard]] Result<uint32_t> intern(std::string_view name);
  /// Starts loading the slot where a lookup of `name` begins; for callers that know the names
  /// to come, so that several cache misses overlap.
  void prefetch(std::string_view name) const noexcept {
    if (!slots_.empty()) __builtin_prefetch(&slots_[key_of(name).hash & (slots_.size() - 1)]);
  }
  /// The id of `name`, or nothing.
  [[nodiscard]] std::optional<uint32_t> find(std::string_view name) const noexcept;

  size_t size() const noexcept { return names_.size(); }
  std::string_view name(uint32_t id) const noexcept { return names_[id]; }
  /// The names by id.
  const std::vector<std::string_view>& names() const noexcept { return names_; }
  /// The ids sorted by the bytes of their names (a prefix before its extensions); `Interrupted`
  /// when the interrupt hook asks.
  [[nodiscard]] Result<std::vector<uint32_t>> sorted_ids() const;

 private:
  struct Slot {
    uint64_t prefix;  // the first eight bytes, zero padded
    uint32_t tag;     // hash bits above, the length (up to 255) in the low byte
    uint32_t id;      // id + 1, or 0 when free
  };
  struct Key {
    uint64_t hash;
    uint64_t prefix;
    uint32_t tag;
  };
  static Key key_of(std::string_view name) noexcept;
  bool matches(const Slot& slot, const Key& key, std::string_view name) const noexcept {
    return slot.tag == key.tag && slot.prefix == key.prefix &&
           (name.size() <= 8 || names_[slot.id - 1] == name);
  }
  [[nodiscard]] Status grow();

  std::vector<std::string_view> names_;
  std::vector<uint64_t> hashes_;  // by id, for growing
  std::vector<Slot> slots_;       // a power of two, at most half full
};

}  // namespace ov
