// A stable sort that answers interrupts: sorting millions of items takes a second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// `items` ordered by `less` exactly as `std::stable_sort` orders them: runs of a few thousand
/// items are sorted, then merged pairwise into a second list and back, and `step(weight)` (a
/// `Status`) is called with the items of each piece (a run, or a few thousand items checked or
/// merged) before it is handled; its failure ends the sort. On a failure the items are left
/// unspecified (some moved from), so callers sort a list of their own and drop it. Input
/// already in order is only checked.
template <class T, class Less, class Step>
[[nodiscard]] Status stepped_stable_sort(std::vector<T>& items, Less less, Step&& step) {
  constexpr size_t kRun = size_t{1} << 12;
  const size_t n = items.size();
  const auto at = [](std::vector<T>& list, size_t k) {
    return list.begin() + static_cast<std::ptrdiff_t>(k);
  };
  bool sorted = true;
  for (size_t lo = 0; sorted && lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    OV_TRY(step(hi - lo));
    sorted = std::is_sorted(at(items, lo == 0 ? 0 : lo - 1), at(items, hi), less);
  }
  if (sorted) return {};
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    OV_TRY(step(hi - lo));
    std::stable_sort(at(items, lo), at(items, hi), less);
  }
  if (n <= kRun) return {};
  // Each pass merges neighbouring sorted spans of `width` from one list into the other, a piece
  // of outputs at a time: merging two halves of millions of items in one go would be a pause no
  // poll breaks. Taking the left item of two equal ones keeps the order of equal items.
  std::vector<T> other;
  other.reserve(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &other;
  for (size_t width = kRun; width < n; width *= 2) {
    std::vector<T>& src = *from;
    std::vector<T>& dst = *to;
    // The first pass into `other` makes its items, the later ones assign them.
    const auto put = [&dst](size_t k, T&& item) {
      if (k < dst.size()) {
        dst[k] = std::move(item);
      } else {
        dst.push_back(std::move(item));
      }
    };
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(n, lo + width);
      const size_t hi = std::min(n, lo + 2 * width);
      size_t i = lo;
      size_t j = mid;
      for (size_t k = lo; k < hi;) {
        const size_t end = std::min(hi, k + kRun);
        OV_TRY(step(end - k));
        for (; k < end; ++k) {
          const bool right = j < hi && (i == mid || less(src[j], src[i]));
          put(k, std::move(src[right ? j++ : i++]));
        }
      }
    }
    std::swap(from, to);
  }
  if (from != &items) items.swap(other);
  return {};
}

/// `stepped_stable_sort` stepping `poll`: `Interrupted` when the hook asks to stop.
template <class T, class Less>
[[nodiscard]] Status polled_stable_sort(std::vector<T>& items, Less less, InterruptPoll& poll) {
  return stepped_stable_sort(items, less, [&](uint64_t weight) { return poll.step(weight); });
}

}  // namespace ov
