// The terms of the linear store: one sorted sequence kept in sorted chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/expression/term/chunked_iterator.hpp"
#include "core/expression/term/neighborhood.hpp"

namespace ov {

// Terms strictly ascending by `idx`. One flat sorted vector shifts its whole tail when a term is
// inserted in the middle, so adding in random order would cost O(terms) per add; here an insert
// shifts at most one chunk of `kChunkTerms` terms (a full chunk is split in two first) and the
// chunk is found by a binary search over the chunks' first indices. The first chunk is held
// inline, so a store of up to `kChunkTerms` terms is one sorted vector, as small expressions
// are. Appends above every index fill chunks to the brim, so ordered building and batch merges
// cost 16 bytes a term. The chunks after the first live on the heap with their first indices,
// made with the second chunk: a store of one chunk (most expressions) holds one pointer for them.
// Invariants: chunks are non-empty (only the first may be, and then no other exists), ascending,
// none holds more than `kChunkTerms` terms, and `firsts[k]` is the first index of `chunks[k]`.
class LinearTerms {
  using Chunk = std::vector<OneVarTerm>;

 public:
  static constexpr size_t kChunkTerms = 256;

  // Forward iterator in ascending index order. Invalidated by any insertion.
  template <bool Const>
  using Iter = ChunkedIterator<OneVarTerm, Const>;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  LinearTerms() = default;
  /// Adopts terms already strictly ascending by index.
  explicit LinearTerms(std::vector<OneVarTerm> sorted) { assign_sorted(std::move(sorted)); }
  LinearTerms(const LinearTerms& other)
      : head_(other.head_),
        tail_(other.tail_ ? std::make_unique<Tail>(*other.tail_) : nullptr),
        size_(other.size_) {}
  LinearTerms(LinearTerms&&) noexcept = default;
  LinearTerms& operator=(const LinearTerms& other) {
    if (this != &other) *this = LinearTerms(other);
    return *this;
  }
  LinearTerms& operator=(LinearTerms&&) noexcept = default;

  iterator begin() noexcept { return start(*this); }
  iterator end() noexcept { return {}; }
  const_iterator begin() const noexcept { return start(*this); }
  const_iterator end() const noexcept { return {}; }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  /// The number of chunks (0 when empty).
  size_t chunk_count() const noexcept { return head_.empty() ? 0 : 1 + chunks().size(); }
  /// Bytes held by the chunks' buffers (their capacity), for memory accounting.
  size_t capacity_bytes() const noexcept;
  /// The term of the highest index; the store must not be empty.
  const OneVarTerm& back() const noexcept {
    return chunks().empty() ? head_.back() : chunks().back().back();
  }

  /// The term of `idx`, or null.
  const OneVarTerm* find(uint32_t idx) const noexcept;
  OneVarTerm* find(uint32_t idx) noexcept {
    return const_cast<OneVarTerm*>(static_cast<const LinearTerms*>(this)->find(idx));
  }
  /// The stored bias of `idx`, 0.0 when absent.
  double get(uint32_t idx) const noexcept {
    const OneVarTerm* t = find(idx);
    return t == nullptr ? 0.0 : t->bias;
  }
  /// The bias slot of `idx` and false when present; else `bias` is inserted at its place and
  /// its slot returned with true. Strong guarantee if an allocation fails; invalidates
  /// references to other slots.
  std::pair<double*, bool> emplace(uint32_t idx, double bias);
  /// The bias slot of `idx`, inserted as 0.0 when absent.
  double& entry(uint32_t idx) { return *emplace(idx, 0.0).first; }
  /// Removes the term of `idx` if present; for undoing an insertion. Never allocates.
  void erase(uint32_t idx) noexcept;
  /// Appends a term whose index is above every stored one (the caller checks). Strong guarantee.
  void push_back(OneVarTerm term);
  /// Room for `count` more appends without a failure halfway through a sequence of them.
  void reserve_appends(size_t count);

  void clear() noexcept;
  /// Drops the terms after the first `count`, for undoing appends.
  void truncate(size_t count) noexcept;
  /// Replaces the contents by terms strictly ascending by index, taking the vector's buffer when
  /// it fits one chunk.
  void assign_sorted(std::vector<OneVarTerm> sorted);
  /// The terms as one vector, in order.
  std::vector<OneVarTerm> to_vector() const;
  /// `to_vector` stepping `poll` once per chunk; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<std::vector<OneVarTerm>> to_vector(InterruptPoll& poll) const;
  /// A copy of `other`, a chunk at a time with a step of `poll` before each (millions of terms
  /// take a while to copy); `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<LinearTerms> copy_of(const LinearTerms& other, InterruptPoll& poll);
  /// Keeps the terms for which `keep(term)` is true (it may change the bias), in order. Never
  /// allocates.
  template <class Keep>
  void retain(Keep&& keep) noexcept(noexcept(keep(std::declval<OneVarTerm&>())));
  /// `retain` stepping `poll` once per chunk; `Interrupted` when it asks to stop, the chunks
  /// before the stop filtered and the others as they were.
  template <class Keep>
  [[nodiscard]] Status retain(Keep&& keep, InterruptPoll& poll);

  friend bool operator==(const LinearTerms& a, const LinearTerms& b) noexcept;

 private:
  struct Tail {
    std::vector<Chunk> chunks;
    std::vector<uint32_t> firsts;
  };

  template <typename Self>
  static auto start(Self& self) noexcept -> Iter<std::is_const_v<Self>> {
    using It = Iter<std::is_const_v<Self>>;
    if (self.tail_) return It::start(self.head_, self.tail_->chunks);
    if (self.head_.empty()) return It();
    return It(self.head_.data(), self.head_.data() + self.head_.size(), nullptr, nullptr);
  }
  /// The chunks after the first (none when no tail was made).
  const std::vector<Chunk>& chunks() const noexcept { return tail_ ? tail_->chunks : kNoChunks; }
  /// The tail, made empty on first use.
  Tail& tail();
  Chunk& chunk(size_t k) noexcept { return k == 0 ? head_ : tail_->chunks[k - 1]; }
  const Chunk& chunk(size_t k) const noexcept { return k == 0 ? head_ : tail_->chunks[k - 1]; }
  /// The chunk where `idx` is or would be: the last one starting at or below it, else the first.
  size_t chunk_of(uint32_t idx) const noexcept;
  /// Removes empty tail chunks left by `retain`.
  void drop_empty_chunks() noexcept;
  /// Keeps the terms of `c` for which `keep(term)` is true, in order; how many it removed.
  template <class Keep>
  static size_t retain_in(Chunk& c,
                          Keep& keep) noexcept(noexcept(keep(std::declval<OneVarTerm&>()))) {
    size_t kept = 0;
    for (OneVarTerm& t : c) {
      if (keep(t)) c[kept++] = t;
    }
    const size_t removed = c.size() - kept;
    c.resize(kept);
    return removed;
  }

  static const std::vector<Chunk> kNoChunks;

  Chunk head_;
  std::unique_ptr<Tail> tail_;
  size_t size_ = 0;
};

template <class Keep>
void LinearTerms::retain(Keep&& keep) noexcept(noexcept(keep(std::declval<OneVarTerm&>()))) {
  size_t removed = 0;
  const size_t chunks = chunk_count();  // the first chunk may empty out on the way
  for (size_t k = 0; k < chunks; ++k) {
    Chunk& c = chunk(k);
    removed += retain_in(c, keep);
  }
  size_ -= removed;
  if (removed != 0) drop_empty_chunks();
}

template <class Keep>
Status LinearTerms::retain(Keep&& keep, InterruptPoll& poll) {
  size_t removed = 0;
  Status go_on;
  const size_t chunks = chunk_count();
  for (size_t k = 0; k < chunks; ++k) {
    Chunk& c = chunk(k);
    // A chunk's terms cost a few nanoseconds each: one unit per sixteen.
    go_on = poll.step(1 + c.size() / 16);
    if (!go_on) break;
    removed += retain_in(c, keep);
  }
  size_ -= removed;
  if (removed != 0) drop_empty_chunks();
  return go_on;
}

}  // namespace ov
