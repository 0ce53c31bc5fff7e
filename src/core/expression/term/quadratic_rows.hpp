// The rows of the quadratic store: an ordered sequence kept in sorted chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/expression/term/chunked_iterator.hpp"
#include "core/expression/term/neighborhood.hpp"

namespace ov {

// A row: the entries (j, bias) of the pairs (idx, j) with idx <= j. A row may be left empty.
struct TwoVarTerm {
  uint32_t idx;
  Neighborhood neighborhood;
};

// Rows strictly ascending by `idx`. A flat sorted vector shifts every later row when one is
// created in the middle, so random creation would cost O(rows) each; here a creation shifts at
// most one chunk of `kChunkRows` rows (a full chunk is split in two first). The first chunk is
// held inline, so a store of up to `kChunkRows` rows is laid out as one sorted vector.
// Invariants: chunks are non-empty (only the first may be, and then no other exists), ascending,
// and none holds more than `kChunkRows` rows.
class QuadraticRows {
  using Chunk = std::vector<TwoVarTerm>;

 public:
  static constexpr size_t kChunkRows = 256;

  // Forward iterator in ascending row order. Invalidated by any row creation.
  template <bool Const>
  using Iter = ChunkedIterator<TwoVarTerm, Const>;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  iterator begin() noexcept { return start(*this); }
  iterator end() noexcept { return {}; }
  const_iterator begin() const noexcept { return start(*this); }
  const_iterator end() const noexcept { return {}; }

  bool empty() const noexcept { return head_.empty(); }
  /// The number of rows; walks the chunks.
  size_t size() const noexcept;
  /// The number of chunks (0 when empty).
  size_t chunk_count() const noexcept { return head_.empty() ? 0 : 1 + tail_.size(); }
  /// Drops every row.
  void clear() noexcept {
    head_.clear();
    tail_.clear();
  }

  /// The last row; the store must not be empty.
  TwoVarTerm& back() noexcept { return tail_.empty() ? head_.back() : tail_.back().back(); }
  const TwoVarTerm& back() const noexcept {
    return tail_.empty() ? head_.back() : tail_.back().back();
  }

  /// The row of `idx`, or null.
  const TwoVarTerm* find(uint32_t idx) const noexcept;
  TwoVarTerm* find(uint32_t idx) noexcept {
    return const_cast<TwoVarTerm*>(static_cast<const QuadraticRows*>(this)->find(idx));
  }
  /// The first row whose index is not below `idx`.
  const_iterator lower_bound(uint32_t idx) const noexcept;

  /// The row of `idx`, created empty at its place when absent. Creating a row invalidates
  /// references to other rows. Strong guarantee if an allocation fails.
  TwoVarTerm& find_or_insert(uint32_t idx, bool* created = nullptr);
  /// Removes the row of `idx` if present; for undoing a creation. Never allocates.
  void erase(uint32_t idx) noexcept;
  /// Appends `row`, whose index must be above every stored one (panics otherwise). For readers
  /// that produce rows in order; fills chunks to the brim.
  TwoVarTerm& push_back(TwoVarTerm row);

 private:
  template <typename Self>
  static auto start(Self& self) noexcept -> Iter<std::is_const_v<Self>> {
    return Iter<std::is_const_v<Self>>::start(self.head_, self.tail_);
  }
  Chunk& chunk(size_t k) noexcept { return k == 0 ? head_ : tail_[k - 1]; }
  const Chunk& chunk(size_t k) const noexcept { return k == 0 ? head_ : tail_[k - 1]; }
  /// The chunk where `idx` is or would be: the last one starting at or below it, else the first.
  size_t chunk_of(uint32_t idx) const noexcept;
  TwoVarTerm& append(TwoVarTerm&& row);

  Chunk head_;
  std::vector<Chunk> tail_;
};

}  // namespace ov
