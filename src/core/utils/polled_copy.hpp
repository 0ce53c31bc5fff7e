// Lists of millions of items copied, and freed, between polls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// A copy of `items`, a piece at a time with a step of `poll` before each: copying hundreds of
/// megabytes at once is a pause no poll breaks. A flat item weighs a sixty-fourth of a step, any
/// other (a string, a vector) a whole one. `Interrupted` when it asks to stop; a short list is
/// copied whole after one step.
template <class T, class A = std::allocator<T>>
[[nodiscard]] Result<std::vector<T, A>> polled_copy(std::span<const T> items, InterruptPoll& poll) {
  constexpr bool kFlat = std::is_trivially_copyable_v<T>;
  constexpr size_t kPiece = kFlat ? size_t{1} << 16 : size_t{1} << 10;
  constexpr size_t kPerStep = kFlat ? 64 : 1;
  if (items.size() <= kPiece) {
    OV_TRY(poll.step(1 + items.size() / kPerStep));
    return std::vector<T, A>(items.begin(), items.end());
  }
  std::vector<T, A> out;
  out.reserve(items.size());
  for (size_t lo = 0; lo < items.size(); lo += kPiece) {
    const size_t hi = std::min(items.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / kPerStep));
    out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(lo),
               items.begin() + static_cast<std::ptrdiff_t>(hi));
  }
  return out;
}

template <class T, class A>
[[nodiscard]] Result<std::vector<T, A>> polled_copy(const std::vector<T, A>& items,
                                                    InterruptPoll& poll) {
  return polled_copy<T, A>(std::span<const T>(items), poll);
}

namespace polled_copy_detail {

// Items moved at once, or between two steps: a sixty-fourth of a step each when flat.
template <class T>
inline constexpr size_t kPieceOf =
    std::is_trivially_copyable_v<T> ? size_t{1} << 16 : size_t{1} << 10;

template <class T>
[[gnu::noinline]] Status grow(std::vector<T>& items, size_t more, InterruptPoll& poll) {
  constexpr size_t kPiece = polled_copy_detail::kPieceOf<T>;
  constexpr size_t kPerStep = std::is_trivially_copyable_v<T> ? 64 : 1;
  const size_t capacity = std::max(items.size() + more, 2 * items.capacity());
  if (items.size() <= kPiece) {
    items.reserve(capacity);
    return {};
  }
  std::vector<T> grown;
  grown.reserve(capacity);
  for (size_t lo = 0; lo < items.size(); lo += kPiece) {
    const size_t hi = std::min(items.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / kPerStep));
    const auto from = items.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto to = items.begin() + static_cast<std::ptrdiff_t>(hi);
    if constexpr (std::is_same_v<T, bool>) {
      grown.insert(grown.end(), from, to);
    } else {
      grown.insert(grown.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    }
  }
  items.swap(grown);
  return {};
}

template <class T>
[[gnu::noinline]] Status grow_to(std::vector<T>& items, size_t n, InterruptPoll& poll,
                                 const T& value) {
  constexpr size_t kPiece = size_t{1} << 16;
  if (n > items.capacity()) OV_TRY(grow(items, n - items.size(), poll));
  while (items.size() < n) {
    const size_t hi = std::min(n, items.size() + kPiece);
    OV_TRY(poll.step(1 + (hi - items.size()) / 64));
    items.resize(hi, value);
  }
  return {};
}

}  // namespace polled_copy_detail

/// Room in `items` for `more` items beyond its size, its capacity at least doubled as
/// `std::vector`'s own growth doubles it, but the items moved to the new room a piece at a time
/// with a step of `poll` before each: for lists that grow an item at a time to hundreds of
/// megabytes. `Interrupted` when it asks to stop, `items` then in their old room (items that are
/// not trivially copyable moved out of it).
template <class T>
[[nodiscard]] inline Status polled_reserve_more(std::vector<T>& items, size_t more,
                                                InterruptPoll& poll) {
  // A short list may grow by itself: it moves a piece at most.
  if (items.capacity() - items.size() >= more ||
      items.size() + more <= polled_copy_detail::kPieceOf<T>) [[likely]]
    return {};
  return polled_copy_detail::grow(items, more, poll);
}

/// `items.resize(n, value)` for lists that grow to hundreds of megabytes a name at a time: the
/// room made by `polled_reserve_more`, the new items filled a piece at a time between steps of
/// `poll`. `Interrupted` when it asks to stop, `items` then holding some of the new items.
template <class T>
[[nodiscard]] inline Status polled_resize(std::vector<T>& items, size_t n, InterruptPoll& poll,
                                          const T& value = T()) {
  constexpr size_t kPiece = size_t{1} << 16;
  const size_t more = n - std::min(n, items.size());
  if (more <= kPiece && (n <= items.capacity() || n <= polled_copy_detail::kPieceOf<T>))
      [[likely]] {
    items.resize(n, value);
    return {};
  }
  return polled_copy_detail::grow_to(items, n, poll, value);
}

/// Empties `items` from the back, with a step of `poll` weighing `weight(item)` before each:
/// millions of items that own blocks of their own, or items that own thousands of them each (a
/// sample of thousands of entries), take a while to free. `Interrupted` when it asks to stop, the
/// items left then being the first ones.
template <class T, class Weight>
[[nodiscard]] Status polled_release(std::vector<T>& items, InterruptPoll& poll, Weight&& weight) {
  while (!items.empty()) {
    OV_TRY(poll.step(weight(items.back())));
    items.pop_back();
  }
  std::vector<T>().swap(items);
  return {};
}

/// The same with a step of weight one per item.
template <class T>
[[nodiscard]] Status polled_release(std::vector<T>& items, InterruptPoll& poll) {
  return polled_release(items, poll, [](const T&) { return uint64_t{1}; });
}

}  // namespace ov
