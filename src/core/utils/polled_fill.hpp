// Vectors of millions of items filled between polls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// `items.assign(n, value)` a piece at a time, with a step of `poll` before each: filling
/// hundreds of megabytes at once is a pause no poll breaks. `Interrupted` when it asks to stop,
/// `items` then holding some of the copies.
template <class T, class A>
[[nodiscard]] Status polled_assign(std::vector<T, A>& items, size_t n, const T& value,
                                   InterruptPoll& poll) {
  constexpr size_t kPiece = size_t{1} << 16;
  items.clear();
  items.reserve(n);
  for (size_t lo = 0; lo < n; lo += kPiece) {
    const size_t hi = std::min(n, lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    items.resize(hi, value);
  }
  return {};
}

}  // namespace ov
