// Copies of vectors of millions of items made between polls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// A copy of `items`, a piece at a time with a step of `poll` before each: copying hundreds of
/// megabytes at once is a pause no poll breaks. A flat item weighs a sixty-fourth of a step, any
/// other (a string, a vector) a whole one. `Interrupted` when it asks to stop; a short vector
/// is copied whole after one step.
template <class T>
[[nodiscard]] Result<std::vector<T>> polled_copy(const std::vector<T>& items, InterruptPoll& poll) {
  constexpr bool kFlat = std::is_trivially_copyable_v<T>;
  constexpr size_t kPiece = kFlat ? size_t{1} << 16 : size_t{1} << 10;
  constexpr size_t kPerStep = kFlat ? 64 : 1;
  if (items.size() <= kPiece) {
    OV_TRY(poll.step(1 + items.size() / kPerStep));
    return items;
  }
  std::vector<T> out;
  out.reserve(items.size());
  for (size_t lo = 0; lo < items.size(); lo += kPiece) {
    const size_t hi = std::min(items.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / kPerStep));
    out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(lo),
               items.begin() + static_cast<std::ptrdiff_t>(hi));
  }
  return out;
}

}  // namespace ov
