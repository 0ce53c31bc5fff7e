// Variable records in blocks, their lookup by index and the open-addressing name index.
#include "core/environment/variable_table.hpp"

#include <algorithm>
#include <functional>

#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {
namespace {

size_t name_hash(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }

}  // namespace

size_t VariableTable::position_of(uint32_t idx) const noexcept {
  if (indices_.empty()) return idx < size_ ? idx : size_;
  if (!positions_.empty()) {
    if (idx >= positions_.size() || positions_[idx] == 0) return size_;
    return positions_[idx] - 1;
  }
  const auto it = std::lower_bound(indices_.begin(), indices_.end(), idx);
  return it != indices_.end() && *it == idx ? static_cast<size_t>(it - indices_.begin()) : size_;
}

const Variable* VariableTable::find(uint32_t idx) const noexcept {
  const size_t pos = position_of(idx);
  return pos == size_ ? nullptr : &at(pos);
}

size_t VariableTable::probe_in(const std::vector<uint32_t>& slots, const std::vector<uint8_t>& tags,
                               std::string_view name, size_t hash) const noexcept {
  const size_t mask = slots.size() - 1;
  const uint8_t tag = tag_of(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint8_t t = tags[slot];
    if (t == 0 || (t == tag && find(slots[slot])->name == name)) return slot;
  }
}

std::optional<uint32_t> VariableTable::index_of(std::string_view name) const noexcept {
  if (slots_.empty()) return std::nullopt;
  const size_t slot = probe(name, name_hash(name));
  if (tags_[slot] == 0) return std::nullopt;
  return slots_[slot];
}

void VariableTable::grow_names(size_t count) {
  InterruptPoll never = InterruptPoll::never();
  (void)grow_names(count, never);
}

Status VariableTable::grow_names(size_t count, InterruptPoll& poll) {
  // At most three quarters full keeps linear probes short.
  size_t capacity = slots_.empty() ? 16 : slots_.size();
  while (count * 4 > capacity * 3) capacity *= 2;
  if (capacity == slots_.size()) return {};
  std::vector<uint32_t> fresh;
  std::vector<uint8_t> fresh_tags;
  OV_TRY(polled_assign(fresh, capacity, uint32_t{0}, poll));
  OV_TRY(polled_assign(fresh_tags, capacity, uint8_t{0}, poll));
  const size_t mask = capacity - 1;
  for (size_t pos = 0; pos < size_; ++pos) {
    OV_TRY(poll.step());
    const size_t hash = name_hash(at(pos).name);
    size_t slot = hash & mask;
    while (fresh_tags[slot] != 0) slot = (slot + 1) & mask;
    fresh[slot] = index_at(pos);
    fresh_tags[slot] = tag_of(hash);
  }
  slots_ = std::move(fresh);
  tags_ = std::move(fresh_tags);
  return {};
}

void VariableTable::reserve(size_t count) {
  InterruptPoll never = InterruptPoll::never();
  (void)reserve(count, never);
}

Status VariableTable::reserve(size_t count, InterruptPoll& poll) {
  OV_TRY(grow_names(count, poll));
  if (blocks_.empty() && count > 0) blocks_.emplace_back().reserve(std::min(count, kBlock));
  return {};
}

void VariableTable::grow_blocks() {
  if (blocks_.empty() || blocks_.back().size() == kBlock) {
    if (blocks_.size() == blocks_.capacity())
      blocks_.reserve(std::max<size_t>(4, 2 * blocks_.size()));
    std::vector<Variable> block;
    block.reserve(blocks_.empty() ? 8 : kBlock);
    blocks_.push_back(std::move(block));
    return;
  }
  std::vector<Variable>& last = blocks_.back();
  if (last.size() == last.capacity()) {
    last.reserve(std::min(kBlock, std::max<size_t>(8, 2 * last.capacity())));
  }
}

void VariableTable::make_sparse() {
  std::vector<uint32_t> indices(size_);
  for (size_t pos = 0; pos < size_; ++pos) indices[pos] = static_cast<uint32_t>(pos);
  indices.reserve(size_ + 1);
  indices_ = std::move(indices);
}

void VariableTable::rebuild_positions() {
  positions_.clear();
  if (indices_.empty()) return;
  // A table over the index range only when it costs about as much as the records' indices.
  const uint64_t range = uint64_t{indices_.back()} + 1;
  if (range > 4 * static_cast<uint64_t>(size_) + 64) return;
  std::vector<uint32_t> positions(range, 0);
  for (size_t pos = 0; pos < size_; ++pos)
    positions[indices_[pos]] = static_cast<uint32_t>(pos + 1);
  positions_ = std::move(positions);
}

bool VariableTable::insert(uint32_t idx, Variable&& variable) {
  if (Variable* held = find(idx)) {
    // Replacing a record: its name entry moves to the new name.
    if (held->name != variable.name) {
      if (contains_name(variable.name)) return false;
      unlink_name(probe(held->name, name_hash(held->name)));
      *held = std::move(variable);
      const size_t hash = name_hash(held->name);
      const size_t slot = probe(held->name, hash);
      slots_[slot] = idx;
      tags_[slot] = tag_of(hash);
    } else {
      *held = std::move(variable);
    }
    return true;
  }
  // Allocations first: name slots, a block with room, the index lists.
  grow_names(size_ + 1);
  const size_t hash = name_hash(variable.name);
  const size_t slot = probe(variable.name, hash);
  if (tags_[slot] != 0) return false;
  grow_blocks();
  const bool appends = size_ == 0 || idx > index_at(size_ - 1);
  const bool was_dense = indices_.empty();
  const bool dense = was_dense && appends && idx == size_;
  if (!dense) {
    if (was_dense) make_sparse();
    if (indices_.size() == indices_.capacity()) indices_.reserve(2 * indices_.size() + 1);
  }
  // From here on nothing allocates but the position table, which is rebuilt last.
  if (appends) {
    blocks_.back().push_back(std::move(variable));
    if (!dense) indices_.push_back(idx);
  } else {
    const size_t pos = static_cast<size_t>(std::lower_bound(indices_.begin(), indices_.end(), idx) -
                                           indices_.begin());
    // Shift the records after `pos` up by one, across blocks.
    blocks_.back().push_back(std::move(variable));
    for (size_t k = size_; k > pos; --k) std::swap(at(k), at(k - 1));
    indices_.insert(indices_.begin() + static_cast<std::ptrdiff_t>(pos), idx);
  }
  ++size_;
  slots_[slot] = idx;
  tags_[slot] = tag_of(hash);
  if (dense) return true;
  // The position table is only a shortcut: when it cannot be kept, lookups search instead.
  try {
    if (appends && !was_dense) {
      if (positions_.empty()) return true;
      if (uint64_t{idx} + 1 > 4 * static_cast<uint64_t>(size_) + 64) {
        positions_.clear();
        return true;
      }
      if (idx >= positions_.size()) positions_.resize(idx + 1, 0);
      positions_[idx] = static_cast<uint32_t>(size_);
    } else {
      rebuild_positions();
    }
  } catch (...) {
    positions_.clear();
  }
  return true;
}

void VariableTable::unlink_name_in(std::vector<uint32_t>& slots, std::vector<uint8_t>& tags,
                                   size_t slot) const noexcept {
  // Backward-shift deletion: later entries of the probe run move into the hole.
  const size_t mask = slots.size() - 1;
  size_t hole = slot;
  for (size_t next = (hole + 1) & mask; tags[next] != 0; next = (next + 1) & mask) {
    const size_t home = name_hash(find(slots[next])->name) & mask;
    // The entry may fill the hole when its home does not lie in (hole, next].
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    slots[hole] = slots[next];
    tags[hole] = tags[next];
    hole = next;
  }
  tags[hole] = 0;
}

void VariableTable::erase(uint32_t idx) {
  const size_t pos = position_of(idx);
  if (pos == size_) return;
  const bool last = pos + 1 == size_;            // removing the last record leaves no gap
  if (indices_.empty() && !last) make_sparse();  // before any change: it allocates
  unlink_name(probe(at(pos).name, name_hash(at(pos).name)));
  for (size_t k = pos; k + 1 < size_; ++k) std::swap(at(k), at(k + 1));
  blocks_.back().pop_back();
  if (blocks_.back().empty()) blocks_.pop_back();
  --size_;
  if (indices_.empty()) return;
  indices_.erase(indices_.begin() + static_cast<std::ptrdiff_t>(pos));
  if (last) {
    if (idx < positions_.size()) positions_[idx] = 0;
    return;
  }
  try {
    rebuild_positions();
  } catch (...) {
    positions_.clear();
  }
}

void VariableTable::erase_all(std::span<const uint32_t> indices) {
  // Allocations first (the marks, the index list), so nothing changes when one fails.
  std::vector<bool> gone(size_, false);
  size_t count = 0;
  size_t first = size_;
  for (const uint32_t idx : indices) {
    const size_t pos = position_of(idx);
    if (pos == size_ || gone[pos]) continue;
    gone[pos] = true;
    ++count;
    first = std::min(first, pos);
  }
  if (count == 0) return;
  const bool suffix = first + count == size_;  // removing a tail leaves no gap
  if (indices_.empty() && !suffix) make_sparse();
  // The names go while every record is still where the name index expects it.
  for (size_t pos = first; pos < size_; ++pos) {
    if (gone[pos]) unlink_name(probe(at(pos).name, name_hash(at(pos).name)));
  }
  size_t kept = first;
  for (size_t pos = first; pos < size_; ++pos) {
    if (gone[pos]) continue;
    if (kept != pos) {
      at(kept) = std::move(at(pos));
      if (!indices_.empty()) indices_[kept] = indices_[pos];
    }
    ++kept;
  }
  for (; size_ > kept; --size_) {
    blocks_.back().pop_back();
    if (blocks_.back().empty()) blocks_.pop_back();
  }
  if (indices_.empty()) return;
  indices_.resize(kept);
  try {
    rebuild_positions();
  } catch (...) {
    positions_.clear();
  }
}

Status VariableTable::erase_all(std::span<const uint32_t> indices,
                                std::span<const uint32_t> unlinked, InterruptPoll& poll) {
  // Per position: what becomes of the record.
  enum Mark : uint8_t { kStays, kGone, kUnlinked };
  std::vector<uint8_t> marks;
  OV_TRY(polled_assign(marks, size_, uint8_t{kStays}, poll));
  size_t count = 0;
  size_t first_gone = size_;
  for (const uint32_t idx : indices) {
    OV_TRY(poll.step());
    const size_t pos = position_of(idx);
    if (pos == size_ || marks[pos] == kGone) continue;
    marks[pos] = kGone;
    ++count;
    first_gone = std::min(first_gone, pos);
  }
  size_t unlinks = 0;
  for (const uint32_t idx : unlinked) {
    OV_TRY(poll.step());
    const size_t pos = position_of(idx);
    if (pos == size_ || marks[pos] != kStays) continue;
    marks[pos] = kUnlinked;
    ++unlinks;
  }
  if (count == 0 && unlinks == 0) return {};
  const size_t kept = size_ - count;

  // What takes the place of the index lists, built beside them while every record is where they
  // say: the names of the removed records leave a copy of the name index.
  std::vector<uint32_t> slots = OV_TRY(polled_copy(slots_, poll));
  std::vector<uint8_t> tags = OV_TRY(polled_copy(tags_, poll));
  for (size_t pos = first_gone; pos < size_; ++pos) {
    if (marks[pos] != kGone) continue;
    OV_TRY(poll.step());
    const std::string& name = at(pos).name;
    unlink_name_in(slots, tags, probe_in(slots, tags, name, name_hash(name)));
  }
  // A removed tail leaves no gap.
  const bool dense = indices_.empty() && first_gone + count == size_;
  std::vector<uint32_t> kept_indices;
  std::vector<uint32_t> positions;
  if (!dense) {
    kept_indices.reserve(kept);
    for (size_t pos = 0; pos < size_; ++pos) {
      OV_TRY(poll.step());
      if (marks[pos] != kGone) kept_indices.push_back(index_at(pos));
    }
    const uint64_t range = kept_indices.empty() ? 0 : uint64_t{kept_indices.back()} + 1;
    if (range != 0 && range <= 4 * static_cast<uint64_t>(kept) + 64) {
      OV_TRY(polled_assign(positions, range, uint32_t{0}, poll));
      for (size_t pos = 0; pos < kept; ++pos) {
        OV_TRY(poll.step());
        positions[kept_indices[pos]] = static_cast<uint32_t>(pos + 1);
      }
    }
  }
  std::vector<size_t> unlink_at;
  unlink_at.reserve(unlinks);

  // The records that stay move forward by swaps, the removed ones gather behind them; a stop
  // swaps them back, in reverse order, which costs no more than the swaps made.
  size_t to = first_gone;
  for (size_t pos = first_gone; pos < size_; ++pos) {
    if (Status go_on = poll.step(); !go_on) [[unlikely]] {
      while (pos-- > first_gone) {
        if (marks[pos] == kGone) continue;
        if (--to != pos) std::swap(at(to), at(pos));
      }
      return go_on;
    }
    if (marks[pos] == kGone) continue;
    if (to != pos) std::swap(at(to), at(pos));
    if (marks[pos] == kUnlinked) unlink_at.push_back(to);
    ++to;
  }
  for (size_t pos = 0; pos < first_gone; ++pos) {
    if (marks[pos] == kUnlinked) unlink_at.push_back(pos);
  }

  // Nothing fails from here on.
  for (; size_ > kept; --size_) {
    blocks_.back().pop_back();
    if (blocks_.back().empty()) blocks_.pop_back();
  }
  for (const size_t pos : unlink_at) at(pos).counterpart.reset();
  slots_ = std::move(slots);
  tags_ = std::move(tags);
  indices_ = std::move(kept_indices);
  positions_ = std::move(positions);
  return {};
}

size_t VariableTable::memory_bytes() const noexcept {
  size_t bytes = blocks_.capacity() * sizeof(std::vector<Variable>);
  for (const auto& block : blocks_) {
    bytes += block.capacity() * sizeof(Variable);
    for (const Variable& v : block) {
      if (v.name.capacity() > 15) bytes += v.name.capacity() + 1;
    }
  }
  return bytes +
         (indices_.capacity() + positions_.capacity() + slots_.capacity()) * sizeof(uint32_t) +
         tags_.capacity();
}

bool operator==(const VariableTable& a, const VariableTable& b) {
  InterruptPoll never = InterruptPoll::never();
  return *VariableTable::equal(a, b, never);
}

Result<bool> VariableTable::equal(const VariableTable& a, const VariableTable& b,
                                  InterruptPoll& poll) {
  if (a.size_ != b.size_) return false;
  for (size_t pos = 0; pos < a.size_; ++pos) {
    OV_TRY(poll.step());
    if (a.index_at(pos) != b.index_at(pos) || !(a.at(pos) == b.at(pos))) return false;
  }
  return true;
}

Result<VariableTable> VariableTable::copy_of(const VariableTable& other, InterruptPoll& poll) {
  VariableTable out;
  out.blocks_.reserve(other.blocks_.size());
  for (const std::vector<Variable>& block : other.blocks_) {
    OV_TRY(poll.step(block.size()));
    out.blocks_.push_back(block);
  }
  out.size_ = other.size_;
  out.indices_ = OV_TRY(polled_copy(other.indices_, poll));
  out.positions_ = OV_TRY(polled_copy(other.positions_, poll));
  out.slots_ = OV_TRY(polled_copy(other.slots_, poll));
  out.tags_ = OV_TRY(polled_copy(other.tags_, poll));
  return out;
}

}  // namespace ov
