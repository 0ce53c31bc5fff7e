// Variable records in blocks, their lookup by index and the open-addressing name index.
#include "core/environment/variable_table.hpp"

#include <algorithm>
#include <functional>

#include "base/panic.hpp"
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

size_t VariableTable::probe(std::string_view name, size_t hash) const noexcept {
  const size_t mask = slots_.size() - 1;
  const uint8_t tag = tag_of(hash);
  // The slot's index is read on a match and written by an insert: fetched beside the tags, not
  // after them, as the two lie in arrays far apart.
  __builtin_prefetch(&slots_[hash & mask], 1);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint8_t t = tags_[slot];
    if (t == 0 || (t == tag && find(slots_[slot])->name == name)) return slot;
  }
}

std::optional<uint32_t> VariableTable::index_of(std::string_view name) const noexcept {
  if (slots_.empty()) return std::nullopt;
  const size_t slot = probe(name, name_hash(name));
  if (tags_[slot] == 0) return std::nullopt;
  return slots_[slot];
}

void VariableTable::prefetch_name(std::string_view name) const noexcept {
  if (slots_.empty()) return;
  const size_t slot = name_hash(name) & (slots_.size() - 1);
  __builtin_prefetch(&tags_[slot]);
  __builtin_prefetch(&slots_[slot]);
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
  IndexArray fresh;
  TagArray fresh_tags;
  OV_TRY(index_names(capacity, nullptr, fresh, fresh_tags, poll));
  slots_ = std::move(fresh);
  tags_ = std::move(fresh_tags);
  return {};
}

Status VariableTable::index_names(size_t capacity, const uint8_t* marks, IndexArray& slots,
                                  TagArray& tags, InterruptPoll& poll) const {
  OV_TRY(polled_assign(slots, capacity, uint32_t{0}, poll));
  OV_TRY(polled_assign(tags, capacity, uint8_t{0}, poll));
  const size_t mask = capacity - 1;
  // The names of a run of records are hashed and their home slots fetched first, then placed:
  // the fetches overlap instead of stalling one name at a time.
  constexpr size_t kRun = 16;
  size_t hashes[kRun];
  for (size_t lo = 0; lo < size_; lo += kRun) {
    const size_t hi = std::min(size_, lo + kRun);
    OV_TRY(poll.step(hi - lo));
    for (size_t pos = lo; pos < hi; ++pos) {
      if (marks != nullptr && marks[pos] == kGone) continue;
      const size_t hash = name_hash(at(pos).name);
      hashes[pos - lo] = hash;
      __builtin_prefetch(&tags[hash & mask], 1);
      __builtin_prefetch(&slots[hash & mask], 1);
    }
    for (size_t pos = lo; pos < hi; ++pos) {
      if (marks != nullptr && marks[pos] == kGone) continue;
      const size_t hash = hashes[pos - lo];
      size_t slot = hash & mask;
      while (tags[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = index_at(pos);
      tags[slot] = tag_of(hash);
    }
  }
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
  IndexArray positions(range, 0);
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
  const std::optional<NameSlot> where = free_name_slot(variable.name);
  if (!where) return false;
  insert_new(idx, std::move(variable), *where);
  return true;
}

std::optional<VariableTable::NameSlot> VariableTable::free_name_slot(std::string_view name) {
  grow_names(size_ + 1);
  const size_t hash = name_hash(name);
  const size_t slot = probe(name, hash);
  if (tags_[slot] != 0) return std::nullopt;
  return NameSlot{hash, slot};
}

void VariableTable::insert_new(uint32_t idx, Variable&& variable, NameSlot where) {
  // Allocations first (the name slots are made already): a block with room, the index lists.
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
    OV_CHECK(pos == size_ || indices_[pos] != idx, "a new variable under an index in use");
    // Shift the records after `pos` up by one, across blocks.
    blocks_.back().push_back(std::move(variable));
    for (size_t k = size_; k > pos; --k) std::swap(at(k), at(k - 1));
    indices_.insert(indices_.begin() + static_cast<std::ptrdiff_t>(pos), idx);
  }
  ++size_;
  slots_[where.slot] = idx;
  tags_[where.slot] = tag_of(where.hash);
  if (dense) return;
  // The position table is only a shortcut: when it cannot be kept, lookups search instead.
  try {
    if (appends && !was_dense) {
      if (positions_.empty()) return;
      if (uint64_t{idx} + 1 > 4 * static_cast<uint64_t>(size_) + 64) {
        positions_.clear();
        return;
      }
      if (idx >= positions_.size()) positions_.resize(idx + 1, 0);
      positions_[idx] = static_cast<uint32_t>(size_);
    } else {
      rebuild_positions();
    }
  } catch (...) {
    positions_.clear();
  }
}

void VariableTable::unlink_name(size_t slot) noexcept {
  // Backward-shift deletion: later entries of the probe run move into the hole.
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t next = (hole + 1) & mask; tags_[next] != 0; next = (next + 1) & mask) {
    const size_t home = name_hash(find(slots_[next])->name) & mask;
    // The entry may fill the hole when its home does not lie in (hole, next].
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    tags_[hole] = tags_[next];
    hole = next;
  }
  tags_[hole] = 0;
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

void VariableTable::erase_from(uint32_t first) noexcept {
  const size_t keep =
      indices_.empty()
          ? std::min<size_t>(first, size_)
          : static_cast<size_t>(std::lower_bound(indices_.begin(), indices_.end(), first) -
                                indices_.begin());
  const size_t count = size_ - keep;
  const bool reindex = count > keep / 8;
  if (!reindex) {
    for (size_t pos = size_; pos-- > keep;) {
      unlink_name(probe(at(pos).name, name_hash(at(pos).name)));
    }
  }
  while (size_ > keep) {
    --size_;
    if (!indices_.empty()) {
      if (const uint32_t idx = indices_.back(); idx < positions_.size()) positions_[idx] = 0;
      indices_.pop_back();
    }
    blocks_.back().pop_back();
    if (blocks_.back().empty()) blocks_.pop_back();
  }
  if (reindex && !slots_.empty()) {
    // The same capacity: nothing allocates, and a poll that never stops cannot fail.
    InterruptPoll never = InterruptPoll::never();
    (void)index_names(slots_.size(), nullptr, slots_, tags_, never);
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
                                std::span<const uint32_t> unlinked, InterruptPoll& poll,
                                OnStop on_stop) {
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
  // say. The name index is made anew, of the same size, from the names that stay: a pass over the
  // records with a write or two each, where unlinking each removed name would walk the records of
  // its probe run.
  IndexArray slots;
  TagArray tags;
  OV_TRY(index_names(slots_.size(), marks.data(), slots, tags, poll));
  // A removed tail leaves no gap.
  const bool dense = indices_.empty() && first_gone + count == size_;
  std::vector<uint32_t> kept_indices;
  IndexArray positions;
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
      if (on_stop == OnStop::kClear) {
        *this = VariableTable();
        return go_on;
      }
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
  for (size_t pos = 0; unlink_at.size() < unlinks && pos < first_gone; ++pos) {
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
