// Interned names of a text reader.
#include "translate/model/name_table.hpp"

#include <algorithm>
#include <cstring>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"
#include "core/utils/uuid.hpp"

#include "translate/model/name_order.hpp"

namespace ov {
namespace {

// The finaliser of SplitMix64: every input bit reaches every output bit.
constexpr uint64_t mix(uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// A random key per process: names come from files, and a fixed hash would let a file pick
// names that all land on one probe run. The ids and every result stay independent of it.
uint64_t process_key() noexcept {
  static const uint64_t key = static_cast<uint64_t>(new_uuid_v4());
  return key;
}

// The name in eight-byte words chained through the mixer, from the key and the length.
uint64_t hash_words(std::string_view name, uint64_t first_word) noexcept {
  uint64_t h = mix(process_key() ^ (name.size() * 0x9e3779b97f4a7c15ull) ^ first_word);
  for (size_t at = 8; at < name.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, name.size() - at < 8 ? name.size() - at : 8);
    h = mix(h ^ word);
  }
  return h;
}

}  // namespace

NameTable::Key NameTable::key_of(std::string_view name) noexcept {
  uint64_t prefix = 0;
  if (!name.empty()) std::memcpy(&prefix, name.data(), name.size() < 8 ? name.size() : 8);
  const uint64_t hash = hash_words(name, prefix);
  const uint32_t length = name.size() < 255 ? static_cast<uint32_t>(name.size()) : 255;
  return Key{hash, prefix, (static_cast<uint32_t>(hash >> 32) & ~0xFFu) | length};
}

Result<uint32_t> NameTable::intern(std::string_view name) {
  if ((names_.size() + 1) * 2 > slots_.size()) [[unlikely]]
    OV_TRY(grow());
  const Key key = key_of(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.id == 0) {
      const auto id = static_cast<uint32_t>(names_.size());
      names_.push_back(name);
      hashes_.push_back(key.hash);
      slot = Slot{key.prefix, key.tag, id + 1};
      return id;
    }
    if (matches(slot, key, name)) return slot.id - 1;
  }
}

std::optional<uint32_t> NameTable::find(std::string_view name) const noexcept {
  if (slots_.empty()) return std::nullopt;
  const Key key = key_of(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.id == 0) return std::nullopt;
    if (matches(slot, key, name)) return slot.id - 1;
  }
}

Result<std::vector<uint32_t>> NameTable::sorted_ids() const {
  std::vector<uint32_t> ids(names_.size());
  for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;
  OV_TRY(sort_by_name(ids, [&](uint32_t id) { return names_[id]; }));
  return ids;
}

Status NameTable::grow() {
  // The new slots are cleared and the names placed in pieces between polls, and taken in only
  // when all are placed. The lists by id get their room for as many names here too, between
  // polls: grown by `push_back`, they would move whole.
  constexpr size_t kPiece = size_t{1} << 12;
  InterruptPoll poll;
  const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  std::vector<Slot> grown;
  if (size <= kPiece) {
    grown.assign(size, Slot{0, 0, 0});
  } else {
    OV_TRY(polled_assign(grown, size, Slot{0, 0, 0}, poll));
  }
  OV_TRY(polled_reserve_more(names_, grown.size() / 2 - names_.size(), poll));
  OV_TRY(polled_reserve_more(hashes_, grown.size() / 2 - hashes_.size(), poll));
  const size_t mask = grown.size() - 1;
  for (size_t lo = 0; lo < slots_.size(); lo += kPiece) {
    const size_t hi = std::min(slots_.size(), lo + kPiece);
    OV_TRY(poll.step(hi - lo));
    for (size_t k = lo; k < hi; ++k) {
      const Slot& s = slots_[k];
      if (s.id == 0) continue;
      size_t i = hashes_[s.id - 1] & mask;
      while (grown[i].id != 0) i = (i + 1) & mask;
      grown[i] = s;
    }
  }
  slots_ = std::move(grown);
  return {};
}

}  // namespace ov
