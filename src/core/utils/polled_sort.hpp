// A stable sort that answers interrupts: sorting millions of items takes a second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// `items` ordered by `less` exactly as `std::stable_sort` orders them: runs of a few thousand
/// items are sorted, then merged pairwise, and `poll` is stepped by the items of each piece
/// before it is sorted or merged. On `Interrupted` the items are left in some other order, so
/// callers sort a list of their own. Input already in order is only checked.
template <class T, class Less>
[[nodiscard]] Status polled_stable_sort(std::vector<T>& items, Less less, InterruptPoll& poll) {
  constexpr size_t kRun = size_t{1} << 12;
  const size_t n = items.size();
  const auto at = [&](size_t k) { return items.begin() + static_cast<std::ptrdiff_t>(k); };
  OV_TRY(poll.step(1 + n / kRun));
  if (std::is_sorted(items.begin(), items.end(), less)) return {};
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    OV_TRY(poll.step(hi - lo));
    std::stable_sort(at(lo), at(hi), less);
  }
  // Merging equal-width neighbours keeps the order of equal items: the result is the stable one.
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo + width < n; lo += 2 * width) {
      const size_t hi = std::min(n, lo + 2 * width);
      OV_TRY(poll.step(hi - lo));
      std::inplace_merge(at(lo), at(lo + width), at(hi), less);
    }
  }
  return {};
}

}  // namespace ov
