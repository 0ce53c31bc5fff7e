// Forward iteration over a sorted sequence held in chunks: a first chunk and a vector of the
// chunks after it.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace ov {

// Visits the items in order, chunk after chunk. Invalidated by any change to the chunks.
template <class T, bool Const>
class ChunkedIterator {
  using Item = std::conditional_t<Const, const T, T>;
  using ChunkPtr = std::conditional_t<Const, const std::vector<T>*, std::vector<T>*>;

 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = Item*;
  using reference = Item&;

  ChunkedIterator() = default;
  ChunkedIterator(Item* item, Item* item_end, ChunkPtr next, ChunkPtr chunks_end) noexcept
      : item_(item), item_end_(item_end), next_(next), chunks_end_(chunks_end) {}
  template <bool C = Const, std::enable_if_t<C, int> = 0>
  ChunkedIterator(
      const ChunkedIterator<T, false>& other) noexcept  // NOLINT: mutable reads as const
      : item_(other.item_),
        item_end_(other.item_end_),
        next_(other.next_),
        chunks_end_(other.chunks_end_) {}

  /// The first item of `head` followed by `tail`, or the end when `head` is empty.
  template <class Head, class Tail>
  static ChunkedIterator start(Head& head, Tail& tail) noexcept {
    if (head.empty()) return {};
    return {head.data(), head.data() + head.size(), tail.data(), tail.data() + tail.size()};
  }

  reference operator*() const noexcept { return *item_; }
  pointer operator->() const noexcept { return item_; }
  ChunkedIterator& operator++() noexcept {
    if (++item_ == item_end_) {
      if (next_ != chunks_end_) {
        item_ = next_->data();
        item_end_ = item_ + next_->size();
        ++next_;
      } else {
        item_ = item_end_ = nullptr;
      }
    }
    return *this;
  }
  ChunkedIterator operator++(int) noexcept {
    ChunkedIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const ChunkedIterator& a, const ChunkedIterator& b) noexcept {
    return a.item_ == b.item_;
  }

 private:
  friend class ChunkedIterator<T, !Const>;
  Item* item_ = nullptr;  // null only at the end
  Item* item_end_ = nullptr;
  ChunkPtr next_ = nullptr;  // the chunk after the current one
  ChunkPtr chunks_end_ = nullptr;
};

}  // namespace ov
