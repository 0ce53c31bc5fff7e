// Chunked row sequence: lookups, creation at a row's place, ordered appends.
#include "core/expression/term/quadratic_rows.hpp"

#include <algorithm>

#include "base/panic.hpp"

namespace ov {
namespace {

size_t position_in(const std::vector<TwoVarTerm>& rows, uint32_t idx) noexcept {
  const auto it = std::lower_bound(rows.begin(), rows.end(), idx,
                                   [](const TwoVarTerm& row, uint32_t i) { return row.idx < i; });
  return static_cast<size_t>(it - rows.begin());
}

// A new row with room for its first entry: the entry that follows its creation then allocates
// nothing, so a failed allocation never leaves an empty row behind.
TwoVarTerm new_row(uint32_t idx) {
  TwoVarTerm row{idx, {}};
  row.neighborhood.terms.reserve(1);
  return row;
}

}  // namespace

size_t QuadraticRows::size() const noexcept {
  size_t n = head_.size();
  for (const Chunk& c : tail_) n += c.size();
  return n;
}

size_t QuadraticRows::chunk_of(uint32_t idx) const noexcept {
  const auto it = std::upper_bound(tail_.begin(), tail_.end(), idx,
                                   [](uint32_t i, const Chunk& c) { return i < c.front().idx; });
  return static_cast<size_t>(it - tail_.begin());
}

const TwoVarTerm* QuadraticRows::find(uint32_t idx) const noexcept {
  const Chunk& c = chunk(chunk_of(idx));
  const size_t pos = position_in(c, idx);
  return pos < c.size() && c[pos].idx == idx ? &c[pos] : nullptr;
}

QuadraticRows::const_iterator QuadraticRows::lower_bound(uint32_t idx) const noexcept {
  const size_t k = chunk_of(idx);
  const Chunk& c = chunk(k);
  const size_t pos = position_in(c, idx);
  const Chunk* next = tail_.data() + k;  // the chunk after chunk k
  const Chunk* chunks_end = tail_.data() + tail_.size();
  if (pos < c.size()) return {c.data() + pos, c.data() + c.size(), next, chunks_end};
  if (next == chunks_end) return end();
  return {next->data(), next->data() + next->size(), next + 1, chunks_end};
}

TwoVarTerm& QuadraticRows::append(TwoVarTerm&& row) {
  Chunk& last = tail_.empty() ? head_ : tail_.back();
  if (last.size() < kChunkRows) {
    last.push_back(std::move(row));
    return last.back();
  }
  tail_.emplace_back();
  try {
    tail_.back().push_back(std::move(row));
  } catch (...) {
    tail_.pop_back();  // no empty chunk stays behind
    throw;
  }
  return tail_.back().back();
}

void QuadraticRows::erase(uint32_t idx) noexcept {
  const size_t k = chunk_of(idx);
  Chunk& c = chunk(k);
  const size_t pos = position_in(c, idx);
  if (pos == c.size() || c[pos].idx != idx) return;
  c.erase(c.begin() + static_cast<std::ptrdiff_t>(pos));
  if (!c.empty()) return;
  // No chunk but the first may be empty, and that one only when it is the last.
  if (k > 0) {
    tail_.erase(tail_.begin() + static_cast<std::ptrdiff_t>(k - 1));
  } else if (!tail_.empty()) {
    head_ = std::move(tail_.front());
    tail_.erase(tail_.begin());
  }
}

TwoVarTerm& QuadraticRows::push_back(TwoVarTerm row) {
  OV_CHECK(empty() || back().idx < row.idx, "quadratic rows appended out of order");
  return append(std::move(row));
}

TwoVarTerm& QuadraticRows::find_or_insert(uint32_t idx, bool* created) {
  if (created != nullptr) *created = true;
  // Building in ascending order is the common case: no search.
  if (empty() || back().idx < idx) return append(new_row(idx));
  size_t k = chunk_of(idx);
  size_t pos = position_in(chunk(k), idx);
  if (pos < chunk(k).size() && chunk(k)[pos].idx == idx) {
    if (created != nullptr) *created = false;
    return chunk(k)[pos];
  }
  TwoVarTerm row = new_row(idx);
  if (chunk(k).size() == kChunkRows) {
    // Allocations first, so a failure leaves the rows as they were; row moves do not throw.
    if (tail_.size() == tail_.capacity()) tail_.reserve(std::max<size_t>(4, 2 * tail_.size()));
    Chunk& full = chunk(k);
    const size_t half = kChunkRows / 2;
    const auto middle = full.begin() + static_cast<std::ptrdiff_t>(half);
    Chunk upper(std::make_move_iterator(middle), std::make_move_iterator(full.end()));
    full.erase(middle, full.end());
    tail_.insert(tail_.begin() + static_cast<std::ptrdiff_t>(k), std::move(upper));
    if (pos > half) {
      ++k;
      pos -= half;
    }
  }
  Chunk& c = chunk(k);
  return *c.insert(c.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
}

}  // namespace ov
