// The members of `HoleMap`: the index, the holes removals leave, and their squeezing. Included
// only where a map is instantiated for its value type.
#pragma once

#include <algorithm>
#include <bit>
#include <functional>

#include "base/panic.hpp"
#include "core/utils/hole_map.hpp"

namespace ov {

namespace hole_map_detail {

// Room for one more item, growing by doubling as `push_back` would.
template <class T>
void grow_for_one(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(2 * list.capacity(), 16));
}

}  // namespace hole_map_detail

template <class Value, class Entries>
uint32_t HoleMap<Value, Entries>::hash_of(std::string_view name) noexcept {
  const size_t h = std::hash<std::string_view>{}(name);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

template <class Value, class Entries>
size_t HoleMap<Value, Entries>::probe(std::string_view name, uint32_t hash) const noexcept {
  for (size_t at = hash & mask();; at = (at + 1) & mask()) {
    const Bucket& b = buckets_[at];
    if (b.slot == kNone || (b.hash == hash && entries_[b.slot].first == name)) return at;
  }
}

template <class Value, class Entries>
size_t HoleMap<Value, Entries>::slot_of(std::string_view name) const noexcept {
  if (buckets_.empty()) return entries_.size();
  const uint32_t slot = buckets_[probe(name, hash_of(name))].slot;
  return slot == kNone ? entries_.size() : slot;
}

template <class Value, class Entries>
const Value& HoleMap<Value, Entries>::at(std::string_view name) const {
  const size_t slot = slot_of(name);
  OV_CHECK(slot != entries_.size(), "no entry '" + std::string(name) + "'");
  return entries_[slot].second;
}

template <class Value, class Entries>
const typename HoleMap<Value, Entries>::value_type& HoleMap<Value, Entries>::nth(
    size_t position) const noexcept {
  if (holes_ == 0) return entries_[position];
  // The lowest slot with position + 1 live entries up to it.
  size_t slot = 0;
  size_t left = position + 1;
  for (size_t step = std::bit_floor(live_counts_.size() - 1); step != 0; step >>= 1) {
    if (slot + step < live_counts_.size() && live_counts_[slot + step] < left) {
      slot += step;
      left -= live_counts_[slot];
    }
  }
  return entries_[slot];
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::rehash(size_t count) {
  std::vector<Bucket> old = std::exchange(buckets_, std::vector<Bucket>(count, Bucket{kNone, 0}));
  for (const Bucket& b : old) {
    if (b.slot == kNone) continue;
    size_t at = b.hash & mask();
    while (buckets_[at].slot != kNone) at = (at + 1) & mask();
    buckets_[at] = b;
  }
}

template <class Value, class Entries>
size_t HoleMap<Value, Entries>::buckets_for(size_t count) noexcept {
  return std::bit_ceil(std::max<size_t>(count + count / 3 + 1, 8));
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::reserve(size_t count) {
  if (const size_t wanted = buckets_for(count); wanted > buckets_.size()) rehash(wanted);
  // Holes stay until a removal squeezes them out: new entries go after them.
  reserve_entries(holes_ + count);
}

template <class Value, class Entries>
size_t HoleMap<Value, Entries>::append(std::string&& name, Value&& value, uint32_t hash,
                                       size_t bucket) {
  // Everything that allocates comes first, so a failure leaves the map as it was.
  if (4 * (entries_.size() + 1) > 3 * buckets_.size()) {
    rehash(std::max(buckets_for(entries_.size() + 1), 2 * buckets_.size()));
    bucket = probe(name, hash);
  }
  if (holes_ != 0) {
    hole_map_detail::grow_for_one(live_);
    hole_map_detail::grow_for_one(live_counts_);
  }
  entries_.emplace_back(std::move(name), std::move(value));
  const size_t slot = entries_.size() - 1;
  buckets_[bucket] = Bucket{static_cast<uint32_t>(slot), hash};
  if (holes_ != 0) {
    live_.push_back(1);
    // The new node of the tree counts its own entry and the nodes below it.
    const size_t i = slot + 1;
    uint32_t count = 1;
    for (size_t j = i - 1; j > i - (i & -i); j -= j & -j) count += live_counts_[j];
    live_counts_.push_back(count);
  }
  return slot;
}

template <class Value, class Entries>
std::pair<typename HoleMap<Value, Entries>::iterator, bool> HoleMap<Value, Entries>::insert(
    value_type&& entry) {
  const uint32_t hash = hash_of(entry.first);
  size_t bucket = 0;
  if (!buckets_.empty()) {
    bucket = probe(entry.first, hash);
    if (const uint32_t slot = buckets_[bucket].slot; slot != kNone)
      return {iterator(this, slot), false};
  }
  const size_t slot = append(std::move(entry.first), std::move(entry.second), hash, bucket);
  return {iterator(this, slot), true};
}

template <class Value, class Entries>
std::pair<typename HoleMap<Value, Entries>::iterator, bool>
HoleMap<Value, Entries>::insert_or_assign(std::string&& name, Value&& value) {
  const uint32_t hash = hash_of(name);
  size_t bucket = 0;
  if (!buckets_.empty()) {
    bucket = probe(name, hash);
    if (const uint32_t slot = buckets_[bucket].slot; slot != kNone) {
      entries_[slot].second = std::move(value);
      return {iterator(this, slot), false};
    }
  }
  return {iterator(this, append(std::move(name), std::move(value), hash, bucket)), true};
}

template <class Value, class Entries>
std::optional<Value> HoleMap<Value, Entries>::take(std::string_view name) {
  if (buckets_.empty()) return std::nullopt;
  const size_t at = probe(name, hash_of(name));
  if (buckets_[at].slot == kNone) return std::nullopt;
  return take_at(at);
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::erase(const_iterator position) {
  const std::string& name = entries_[position.slot_].first;
  // Dropped here, once the map is whole again.
  [[maybe_unused]] Value dropped = take_at(probe(name, hash_of(name)));
}

template <class Value, class Entries>
Value HoleMap<Value, Entries>::take_at(size_t at) {
  const uint32_t slot = buckets_[at].slot;
  // The last entry leaves no hole: it goes, and the holes before it with it. So removing from
  // the back, and taking back what was just added, needs no tree.
  const bool last = slot + 1 == entries_.size();
  if (holes_ == 0 && !last) {
    // The first hole of a round: the live flags and their tree, all set so far.
    live_.assign(entries_.size(), 1);
    live_counts_.assign(entries_.size() + 1, 0);
    for (size_t i = 1; i < live_counts_.size(); ++i) {
      live_counts_[i] += 1;
      if (const size_t up = i + (i & -i); up < live_counts_.size())
        live_counts_[up] += live_counts_[i];
    }
  }
  Value value(std::move(entries_[slot].second));
  // Backward-shift deletion: later members of the probe run move up into the gap, so that no
  // lookup stops early at it.
  for (size_t next = (at + 1) & mask(); buckets_[next].slot != kNone; next = (next + 1) & mask()) {
    const size_t home = buckets_[next].hash & mask();
    const bool between = at <= next ? (at < home && home <= next) : (at < home || home <= next);
    if (between) continue;
    buckets_[at] = buckets_[next];
    at = next;
  }
  buckets_[at] = Bucket{kNone, 0};
  if (last) {
    entries_.pop_back();
    if (holes_ != 0) {
      // A tree without its last nodes still counts the entries before them.
      live_.pop_back();
      live_counts_.pop_back();
    }
    settle_tail();
    return value;
  }
  std::string().swap(entries_[slot].first);
  live_[slot] = 0;
  ++holes_;
  for (size_t i = slot + 1; i < live_counts_.size(); i += i & -i) --live_counts_[i];
  if (slot == first_live_) first_live_ = next_live(slot + 1);
  if (2 * holes_ > entries_.size()) squeeze();
  return value;
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::take_back(size_t mark) {
  OV_CHECK(mark <= entries_.size(), "taking back past the stored entries");
  const size_t count = entries_.size() - mark;
  if (count == 0) return;
  if (count < mark / 2) {
    // Fewer than those that stay: each from the back, as a removal of the last entry.
    while (entries_.size() > mark) {
      const std::string& name = entries_.back().first;
      [[maybe_unused]] Value dropped = take_at(probe(name, hash_of(name)));
    }
    return;
  }
  reindex(mark);
  if (holes_ != 0) {
    for (size_t slot = mark; slot < entries_.size(); ++slot) holes_ -= live_[slot] == 0;
    live_.resize(mark);
    live_counts_.resize(mark + 1);
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(mark), entries_.end());
  settle_tail();
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::reindex(size_t below) noexcept {
  std::fill(buckets_.begin(), buckets_.end(), Bucket{kNone, 0});
  for (size_t slot = 0; slot < below; ++slot) {
    if (holes_ != 0 && live_[slot] == 0) continue;
    const uint32_t hash = hash_of(entries_[slot].first);
    size_t at = hash & mask();
    while (buckets_[at].slot != kNone) at = (at + 1) & mask();
    buckets_[at] = Bucket{static_cast<uint32_t>(slot), hash};
  }
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::settle_tail() {
  if (holes_ != 0) {
    while (!live_.empty() && live_.back() == 0) {
      entries_.pop_back();
      live_.pop_back();
      live_counts_.pop_back();
      --holes_;
    }
    if (holes_ == 0) {
      live_.clear();
      live_counts_.clear();
    }
  }
  first_live_ = std::min(first_live_, entries_.size());
  if (2 * holes_ > entries_.size()) squeeze();
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::shrink_to_fit() {
  if (holes_ != 0) squeeze();
  entries_.shrink_to_fit();
  std::vector<uint8_t>().swap(live_);
  std::vector<uint32_t>().swap(live_counts_);
  if (const size_t wanted = buckets_for(entries_.size()); wanted < buckets_.size()) rehash(wanted);
}

template <class Value, class Entries>
void HoleMap<Value, Entries>::squeeze() {
  // An index many times larger than the entries (grown for many more, since removed) is not
  // walked: each live entry's index slot is found from its name, so that removals that squeeze a
  // few entries at a time still cost their number, not the index's size each time.
  const bool by_name = buckets_.size() > 16 * entries_.size();
  // The tree is not needed any more: its nodes take each live entry's new slot, so that nothing
  // is allocated here.
  size_t kept = 0;
  for (size_t slot = 0; slot < entries_.size(); ++slot) {
    if (live_[slot] == 0) continue;
    if (by_name) {
      // Index slots already renumbered hold smaller slots than this one: none is met as it.
      size_t at = hash_of(entries_[slot].first) & mask();
      while (buckets_[at].slot != slot) at = (at + 1) & mask();
      buckets_[at].slot = static_cast<uint32_t>(kept);
    } else {
      live_counts_[slot] = static_cast<uint32_t>(kept);
    }
    if (kept != slot) entries_[kept] = std::move(entries_[slot]);
    ++kept;
  }
  if (!by_name) {
    for (Bucket& b : buckets_) {
      if (b.slot != kNone) b.slot = live_counts_[b.slot];
    }
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  live_.clear();
  holes_ = 0;
  first_live_ = 0;
  live_counts_.clear();
}

}  // namespace ov
