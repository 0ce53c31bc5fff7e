// Chunked linear terms: lookups, insertion at a term's place, ordered appends.
#include "core/expression/term/linear_terms.hpp"

#include <algorithm>

namespace ov {
namespace {

// Room for one more chunk, so that adding it cannot fail halfway.
template <class Tail>
void make_room_for_chunk(Tail& t) {
  if (t.chunks.size() == t.chunks.capacity()) {
    t.chunks.reserve(std::max<size_t>(4, 2 * t.chunks.size()));
  }
  if (t.firsts.size() == t.firsts.capacity()) t.firsts.reserve(t.chunks.capacity());
}

size_t position_in(const std::vector<OneVarTerm>& terms, uint32_t idx) noexcept {
  const auto it = std::lower_bound(terms.begin(), terms.end(), idx,
                                   [](const OneVarTerm& t, uint32_t i) { return t.idx < i; });
  return static_cast<size_t>(it - terms.begin());
}

}  // namespace

const std::vector<LinearTerms::Chunk> LinearTerms::kNoChunks;

LinearTerms::Tail& LinearTerms::tail() {
  if (!tail_) tail_ = std::make_unique<Tail>();
  return *tail_;
}

size_t LinearTerms::capacity_bytes() const noexcept {
  size_t bytes = head_.capacity() * sizeof(OneVarTerm);
  if (!tail_) return bytes;
  for (const Chunk& c : tail_->chunks) bytes += c.capacity() * sizeof(OneVarTerm);
  return bytes + sizeof(Tail) + tail_->chunks.capacity() * sizeof(Chunk) +
         tail_->firsts.capacity() * sizeof(uint32_t);
}

size_t LinearTerms::chunk_of(uint32_t idx) const noexcept {
  if (!tail_) return 0;
  const std::vector<uint32_t>& firsts = tail_->firsts;
  return static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), idx) - firsts.begin());
}

const OneVarTerm* LinearTerms::find(uint32_t idx) const noexcept {
  const Chunk& c = chunk(chunk_of(idx));
  const size_t pos = position_in(c, idx);
  return pos < c.size() && c[pos].idx == idx ? &c[pos] : nullptr;
}

void LinearTerms::push_back(OneVarTerm term) {
  Chunk& last = chunks().empty() ? head_ : tail_->chunks.back();
  if (last.size() < kChunkTerms) {
    last.push_back(term);
  } else {
    // Allocations first: a failure leaves the chunks as they were (an empty tail may stay).
    Tail& t = tail();
    make_room_for_chunk(t);
    Chunk fresh;
    fresh.reserve(kChunkTerms);
    fresh.push_back(term);
    t.chunks.push_back(std::move(fresh));
    t.firsts.push_back(term.idx);
  }
  ++size_;
}

void LinearTerms::reserve_appends(size_t count) {
  Chunk& last = chunks().empty() ? head_ : tail_->chunks.back();
  const size_t room = kChunkTerms - std::min(kChunkTerms, last.size());
  if (count <= room) {
    if (last.capacity() < last.size() + count) {
      last.reserve(std::min(kChunkTerms, std::max(last.size() + count, 2 * last.capacity())));
    }
    return;
  }
  // Beyond this chunk every append that opens a chunk reserves it itself; make room for the
  // chunk headers so that opening one can fail only before anything changed.
  last.reserve(kChunkTerms);
  Tail& t = tail();
  const size_t chunks = t.chunks.size() + (count - room + kChunkTerms - 1) / kChunkTerms;
  t.chunks.reserve(chunks);
  t.firsts.reserve(chunks);
}

std::pair<double*, bool> LinearTerms::emplace(uint32_t idx, double bias) {
  // Building in ascending order is the common case: no search.
  if (empty() || back().idx < idx) {
    push_back({bias, idx});
    Chunk& last = chunks().empty() ? head_ : tail_->chunks.back();
    return {&last.back().bias, true};
  }
  size_t k = chunk_of(idx);
  size_t pos = position_in(chunk(k), idx);
  if (pos < chunk(k).size() && chunk(k)[pos].idx == idx) return {&chunk(k)[pos].bias, false};
  if (chunk(k).size() == kChunkTerms) {
    // Allocations first, so a failure leaves the terms as they were; term moves do not throw.
    Tail& t = tail();
    make_room_for_chunk(t);
    Chunk& full = chunk(k);
    const size_t half = kChunkTerms / 2;
    Chunk upper;
    upper.reserve(kChunkTerms);
    upper.assign(full.begin() + static_cast<std::ptrdiff_t>(half), full.end());
    full.resize(half);
    t.chunks.insert(t.chunks.begin() + static_cast<std::ptrdiff_t>(k), std::move(upper));
    t.firsts.insert(t.firsts.begin() + static_cast<std::ptrdiff_t>(k), t.chunks[k].front().idx);
    if (pos > half) {
      ++k;
      pos -= half;
    }
  }
  Chunk& c = chunk(k);
  const auto at = c.insert(c.begin() + static_cast<std::ptrdiff_t>(pos), OneVarTerm{bias, idx});
  ++size_;
  // A term placed first in a tail chunk lies at or above the chunk's recorded first index (the
  // search chose the chunk by it), so no boundary moves.
  return {&at->bias, true};
}

void LinearTerms::erase(uint32_t idx) noexcept {
  const size_t k = chunk_of(idx);
  Chunk& c = chunk(k);
  const size_t pos = position_in(c, idx);
  if (pos == c.size() || c[pos].idx != idx) return;
  c.erase(c.begin() + static_cast<std::ptrdiff_t>(pos));
  --size_;
  if (c.empty()) drop_empty_chunks();
}

void LinearTerms::clear() noexcept {
  head_.clear();
  tail_.reset();
  size_ = 0;
}

void LinearTerms::truncate(size_t count) noexcept {
  while (size_ > count) {
    const bool in_tail = tail_ && !tail_->chunks.empty();
    Chunk& last = in_tail ? tail_->chunks.back() : head_;
    const size_t drop = std::min(last.size(), size_ - count);
    last.resize(last.size() - drop);
    size_ -= drop;
    if (last.empty() && in_tail) {
      tail_->chunks.pop_back();
      tail_->firsts.pop_back();
    }
  }
}

void LinearTerms::assign_sorted(std::vector<OneVarTerm> sorted) {
  if (sorted.size() <= kChunkTerms) {
    head_ = std::move(sorted);
    tail_.reset();
    size_ = head_.size();
    return;
  }
  LinearTerms built;
  built.reserve_appends(sorted.size());
  for (const OneVarTerm& t : sorted) built.push_back(t);
  *this = std::move(built);
}

std::vector<OneVarTerm> LinearTerms::to_vector() const {
  std::vector<OneVarTerm> out;
  out.reserve(size_);
  for (const OneVarTerm& t : *this) out.push_back(t);
  return out;
}

Result<std::vector<OneVarTerm>> LinearTerms::to_vector(InterruptPoll& poll) const {
  std::vector<OneVarTerm> out;
  out.reserve(size_);
  for (size_t k = 0; k < chunk_count(); ++k) {
    const Chunk& c = chunk(k);
    OV_TRY(poll.step(1 + c.size() / 64));
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

Result<LinearTerms> LinearTerms::copy_of(const LinearTerms& other, InterruptPoll& poll) {
  LinearTerms out;
  OV_TRY(poll.step(1 + other.head_.size() / 64));
  out.head_ = other.head_;
  if (other.tail_) {
    auto tail = std::make_unique<Tail>();
    tail->firsts = other.tail_->firsts;  // a number per chunk
    tail->chunks.reserve(other.tail_->chunks.size());
    for (const Chunk& c : other.tail_->chunks) {
      OV_TRY(poll.step(1 + c.size() / 64));
      tail->chunks.push_back(c);
    }
    out.tail_ = std::move(tail);
  }
  out.size_ = other.size_;
  return out;
}

void LinearTerms::drop_empty_chunks() noexcept {
  if (!tail_) return;
  std::vector<Chunk>& chunks = tail_->chunks;
  std::vector<uint32_t>& firsts = tail_->firsts;
  size_t kept = 0;
  for (size_t k = 0; k < chunks.size(); ++k) {
    if (chunks[k].empty()) continue;
    if (kept != k) {
      chunks[kept] = std::move(chunks[k]);
      firsts[kept] = firsts[k];
    }
    ++kept;
  }
  chunks.resize(kept);
  firsts.resize(kept);
  if (head_.empty() && !chunks.empty()) {
    head_ = std::move(chunks.front());
    chunks.erase(chunks.begin());
    firsts.erase(firsts.begin());
  }
  // Chunks keep their first index: a chunk that lost its first term still starts at or above
  // the recorded one, and the lookups only need that order.
}

bool operator==(const LinearTerms& a, const LinearTerms& b) noexcept {
  if (a.size() != b.size()) return false;
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const OneVarTerm& x, const OneVarTerm& y) { return x.idx == y.idx && x.bias == y.bias; });
}

}  // namespace ov
