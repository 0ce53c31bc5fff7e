// Lists of millions of items copied, and freed, between polls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// A copy of `items`, a piece at a time with a step of `poll` before each: copying hundreds of
/// megabytes at once is a pause no poll breaks. `Interrupted` when it asks to stop.
template <class T>
[[nodiscard]] Result<std::vector<T>> polled_copy(std::span<const T> items, InterruptPoll& poll) {
  constexpr size_t kPiece = size_t{1} << 16;
  if (items.size() <= kPiece) {
    OV_TRY(poll.step(1 + items.size() / 64));
    return std::vector<T>(items.begin(), items.end());
  }
  std::vector<T> out;
  out.reserve(items.size());
  for (size_t lo = 0; lo < items.size(); lo += kPiece) {
    const size_t hi = std::min(items.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    out.insert(out.end(), items.begin() + lo, items.begin() + hi);
  }
  return out;
}

template <class T>
[[nodiscard]] Result<std::vector<T>> polled_copy(const std::vector<T>& items, InterruptPoll& poll) {
  return polled_copy(std::span<const T>(items), poll);
}

/// Empties `items` from the back, with a step of `poll` per item: millions of items that own
/// blocks of their own take a while to free. `Interrupted` when it asks to stop, the items left
/// then being the first ones.
template <class T>
[[nodiscard]] Status polled_release(std::vector<T>& items, InterruptPoll& poll) {
  while (!items.empty()) {
    OV_TRY(poll.step());
    items.pop_back();
  }
  std::vector<T>().swap(items);
  return {};
}

}  // namespace ov
