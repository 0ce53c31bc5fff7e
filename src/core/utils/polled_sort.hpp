// A stable sort that answers interrupts: sorting millions of items takes a second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// `items` ordered by `less` exactly as `std::stable_sort` orders them: runs of a few thousand
/// items are sorted, then merged pairwise, and `step(weight)` (a `Status`) is called with the
/// items of each piece before it is sorted or merged; its failure ends the sort. On a failure the
/// items are left in some other order, so callers sort a list of their own. Input already in
/// order is only checked.
template <class T, class Less, class Step>
[[nodiscard]] Status stepped_stable_sort(std::vector<T>& items, Less less, Step&& step) {
  constexpr size_t kRun = size_t{1} << 12;
  const size_t n = items.size();
  const auto at = [&](size_t k) { return items.begin() + static_cast<std::ptrdiff_t>(k); };
  OV_TRY(step(1 + n / kRun));
  if (std::is_sorted(items.begin(), items.end(), less)) return {};
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    OV_TRY(step(hi - lo));
    std::stable_sort(at(lo), at(hi), less);
  }
  // Merging equal-width neighbours keeps the order of equal items: the result is the stable one.
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo + width < n; lo += 2 * width) {
      const size_t hi = std::min(n, lo + 2 * width);
      OV_TRY(step(hi - lo));
      std::inplace_merge(at(lo), at(lo + width), at(hi), less);
    }
  }
  return {};
}

/// `stepped_stable_sort` stepping `poll`: `Interrupted` when the hook asks to stop.
template <class T, class Less>
[[nodiscard]] Status polled_stable_sort(std::vector<T>& items, Less less, InterruptPoll& poll) {
  return stepped_stable_sort(items, less, [&](uint64_t weight) { return poll.step(weight); });
}

}  // namespace ov
