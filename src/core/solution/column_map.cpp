// The columns of a solution by name: the index, the holes removals leave, and their squeezing.
#include "core/solution/column_map.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include "base/panic.hpp"

namespace ov {

namespace {

// Room for one more item, growing by doubling as `push_back` would.
template <class T>
void grow_for_one(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(2 * list.capacity(), 16));
}

}  // namespace

uint32_t ColumnMap::hash_of(std::string_view name) noexcept {
  const size_t h = std::hash<std::string_view>{}(name);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

size_t ColumnMap::probe(std::string_view name, uint32_t hash) const noexcept {
  for (size_t at = hash & mask();; at = (at + 1) & mask()) {
    const Bucket& b = buckets_[at];
    if (b.slot == kNone || (b.hash == hash && entries_[b.slot].first == name)) return at;
  }
}

size_t ColumnMap::slot_of(std::string_view name) const noexcept {
  if (buckets_.empty()) return entries_.size();
  const uint32_t slot = buckets_[probe(name, hash_of(name))].slot;
  return slot == kNone ? entries_.size() : slot;
}

const SampleColumn& ColumnMap::at(std::string_view name) const {
  const size_t slot = slot_of(name);
  OV_CHECK(slot != entries_.size(), "no column '" + std::string(name) + "'");
  return entries_[slot].second;
}

const ColumnMap::value_type& ColumnMap::nth(size_t position) const noexcept {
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

void ColumnMap::rehash(size_t count) {
  std::vector<Bucket> old = std::exchange(buckets_, std::vector<Bucket>(count, Bucket{kNone, 0}));
  for (const Bucket& b : old) {
    if (b.slot == kNone) continue;
    size_t at = b.hash & mask();
    while (buckets_[at].slot != kNone) at = (at + 1) & mask();
    buckets_[at] = b;
  }
}

size_t ColumnMap::buckets_for(size_t count) noexcept {
  return std::bit_ceil(std::max<size_t>(count + count / 3 + 1, 8));
}

void ColumnMap::reserve(size_t count) {
  if (const size_t wanted = buckets_for(count); wanted > buckets_.size()) rehash(wanted);
  entries_.reserve(count);
}

size_t ColumnMap::append(std::string&& name, SampleColumn&& column, uint32_t hash, size_t bucket) {
  // Everything that allocates comes first, so a failure leaves the map as it was.
  if (4 * (entries_.size() + 1) > 3 * buckets_.size()) {
    rehash(std::max(buckets_for(entries_.size() + 1), 2 * buckets_.size()));
    bucket = probe(name, hash);
  }
  if (holes_ != 0) {
    grow_for_one(live_);
    grow_for_one(live_counts_);
  }
  entries_.emplace_back(std::move(name), std::move(column));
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

std::pair<ColumnMap::iterator, bool> ColumnMap::insert(value_type&& entry) {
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

std::pair<ColumnMap::iterator, bool> ColumnMap::insert_or_assign(std::string&& name,
                                                                 SampleColumn&& column) {
  const uint32_t hash = hash_of(name);
  size_t bucket = 0;
  if (!buckets_.empty()) {
    bucket = probe(name, hash);
    if (const uint32_t slot = buckets_[bucket].slot; slot != kNone) {
      entries_[slot].second = std::move(column);
      return {iterator(this, slot), false};
    }
  }
  return {iterator(this, append(std::move(name), std::move(column), hash, bucket)), true};
}

std::optional<SampleColumn> ColumnMap::take(std::string_view name) {
  if (buckets_.empty()) return std::nullopt;
  size_t at = probe(name, hash_of(name));
  const uint32_t slot = buckets_[at].slot;
  if (slot == kNone) return std::nullopt;
  if (holes_ == 0) {
    // The first hole of a round: the live flags and their tree, all set so far.
    live_.assign(entries_.size(), 1);
    live_counts_.assign(entries_.size() + 1, 0);
    for (size_t i = 1; i < live_counts_.size(); ++i) {
      live_counts_[i] += 1;
      if (const size_t up = i + (i & -i); up < live_counts_.size())
        live_counts_[up] += live_counts_[i];
    }
  }
  std::optional<SampleColumn> column(std::move(entries_[slot].second));
  std::string().swap(entries_[slot].first);
  live_[slot] = 0;
  ++holes_;
  for (size_t i = slot + 1; i < live_counts_.size(); i += i & -i) --live_counts_[i];
  if (slot == first_live_) first_live_ = next_live(slot + 1);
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
  if (2 * holes_ > entries_.size()) squeeze();
  return column;
}

void ColumnMap::shrink_to_fit() {
  if (holes_ != 0) squeeze();
  entries_.shrink_to_fit();
  std::vector<uint8_t>().swap(live_);
  std::vector<uint32_t>().swap(live_counts_);
  if (const size_t wanted = buckets_for(entries_.size()); wanted < buckets_.size()) rehash(wanted);
}

void ColumnMap::squeeze() {
  // The tree is not needed any more: its nodes take each live entry's new slot, so that nothing
  // is allocated here.
  size_t kept = 0;
  for (size_t slot = 0; slot < entries_.size(); ++slot) {
    if (live_[slot] == 0) continue;
    live_counts_[slot] = static_cast<uint32_t>(kept);
    if (kept != slot) entries_[kept] = std::move(entries_[slot]);
    ++kept;
  }
  for (Bucket& b : buckets_) {
    if (b.slot != kNone) b.slot = live_counts_[b.slot];
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  live_.clear();
  holes_ = 0;
  first_live_ = 0;
  live_counts_.clear();
}

}  // namespace ov
