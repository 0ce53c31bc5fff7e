// Stable sorts of term batches by variable indices, in time linear in the batch when the
// indices are dense enough for a counting pass.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "core/utils/polled_sort.hpp"

namespace ov {

/// Whether a counting pass by keys in [lo, hi] pays for a batch of `n`: its hi - lo + 1
/// counters stay within twice the batch, so the pass costs a few steps per item and its extra
/// memory grows with the batch, never with an index alone.
constexpr bool counting_sort_pays(uint32_t lo, uint32_t hi, size_t n) noexcept {
  return uint64_t{hi} - lo < 2 * uint64_t{n};
}

namespace index_sort_detail {

template <class T, class Key>
concept IndexKey = std::is_trivially_copyable_v<T> && requires(const T& t, Key key) {
  { key(t) } -> std::convertible_to<uint32_t>;
};

struct KeyRange {
  uint32_t lo;
  uint32_t hi;
};

template <class T, class Key>
KeyRange key_range(std::span<const T> items, Key key) noexcept {
  KeyRange r{UINT32_MAX, 0};
  for (const T& t : items) {
    const uint32_t k = key(t);
    r.lo = std::min(r.lo, k);
    r.hi = std::max(r.hi, k);
  }
  return r;
}

// `key_range` calling `step(weight)` (a `Status`) every few thousand items: a pass over
// millions is a pause too. Its failure is the failure.
template <class T, class Key, class Step>
Result<KeyRange> stepped_key_range(std::span<const T> items, Key key, Step& step) {
  constexpr size_t kPiece = size_t{1} << 12;
  KeyRange r{UINT32_MAX, 0};
  for (size_t lo = 0; lo < items.size(); lo += kPiece) {
    const size_t hi = std::min(items.size(), lo + kPiece);
    OV_TRY(step(hi - lo));
    const KeyRange piece = key_range(items.subspan(lo, hi - lo), key);
    r.lo = std::min(r.lo, piece.lo);
    r.hi = std::max(r.hi, piece.hi);
  }
  return r;
}

// One stable counting pass of `in` into `out` (as long as `in`); `counts` holds at least
// hi - lo + 2 entries, which it clears first. Calls `step(weight)` (a `Status`) every few
// thousand items and counters; its failure ends the pass with `out` half written.
template <class T, class Key, class Step>
Status stepped_counting_pass(std::span<const T> in, T* out, Key key, KeyRange r, size_t* counts,
                             Step& step) {
  constexpr size_t kPiece = size_t{1} << 12;
  const size_t buckets = size_t{r.hi - r.lo} + 1;
  for (size_t lo = 0; lo <= buckets; lo += 16 * kPiece) {
    const size_t hi = std::min(buckets + 1, lo + 16 * kPiece);
    OV_TRY(step(1 + (hi - lo) / 16));
    std::fill(counts + lo, counts + hi, size_t{0});
  }
  for (size_t lo = 0; lo < in.size(); lo += kPiece) {
    const size_t hi = std::min(in.size(), lo + kPiece);
    OV_TRY(step(hi - lo));
    for (size_t k = lo; k < hi; ++k) ++counts[static_cast<uint32_t>(key(in[k])) - r.lo + size_t{1}];
  }
  for (size_t b = 1; b < buckets; ++b) counts[b] += counts[b - 1];
  for (size_t lo = 0; lo < in.size(); lo += kPiece) {
    const size_t hi = std::min(in.size(), lo + kPiece);
    OV_TRY(step(hi - lo));
    for (size_t k = lo; k < hi; ++k)
      out[counts[static_cast<uint32_t>(key(in[k])) - r.lo]++] = in[k];
  }
  return {};
}

// The step of the sorts that are never stopped.
inline Status never_stop(uint64_t) noexcept { return {}; }

// `stepped_counting_pass` that runs to its end.
template <class T, class Key>
void counting_pass(std::span<const T> in, T* out, Key key, KeyRange r,
                   std::vector<size_t>& counts) {
  (void)stepped_counting_pass(in, out, key, r, counts.data(), never_stop);
}

// Counters for a pass over keys in `r`, left uninitialised: the pass clears them between steps.
inline std::unique_ptr<size_t[]> counters(KeyRange r) {
  return std::make_unique_for_overwrite<size_t[]>(size_t{r.hi - r.lo} + 2);
}

}  // namespace index_sort_detail

/// `in` ordered by `key` into `out`: exactly what copying it and `std::stable_sort` by
/// `key(a) < key(b)` give, items of one key in their input order. One counting pass when the
/// keys are dense (`counting_sort_pays`), the comparison sort otherwise. Strong guarantee: a
/// failed allocation leaves `out` as it was.
template <class T, class Key>
  requires index_sort_detail::IndexKey<T, Key>
void stable_sort_by_index(std::span<const T> in, std::vector<T>& out, Key key) {
  using namespace index_sort_detail;
  const KeyRange r = key_range(in, key);
  if (in.empty() || !counting_sort_pays(r.lo, r.hi, in.size())) {
    std::vector<T> sorted(in.begin(), in.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const T& a, const T& b) { return key(a) < key(b); });
    out = std::move(sorted);
    return;
  }
  std::vector<size_t> counts(size_t{r.hi - r.lo} + 2);
  std::vector<T> sorted(in.size());
  counting_pass(in, sorted.data(), key, r, counts);
  out = std::move(sorted);
}

/// `items` ordered by (`major`, `minor`) in place: exactly what `std::stable_sort` with that
/// comparator gives. Two counting passes (by `minor`, then stably by `major`) when both keys
/// are dense, the comparison sort otherwise. Strong guarantee: a failed allocation leaves
/// `items` as it was.
template <class T, class Major, class Minor>
  requires index_sort_detail::IndexKey<T, Major> && index_sort_detail::IndexKey<T, Minor>
void stable_sort_by_index_pair(std::vector<T>& items, Major major, Minor minor) {
  using namespace index_sort_detail;
  const size_t n = items.size();
  const KeyRange rmajor = key_range(std::span<const T>(items), major);
  const KeyRange rminor = key_range(std::span<const T>(items), minor);
  if (n == 0 || !counting_sort_pays(rmajor.lo, rmajor.hi, n) ||
      !counting_sort_pays(rminor.lo, rminor.hi, n)) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
      const uint32_t ma = major(a), mb = major(b);
      return ma != mb ? ma < mb : minor(a) < minor(b);
    });
    return;
  }
  // Everything is allocated before the first item moves.
  std::vector<size_t> counts(size_t{std::max(rmajor.hi - rmajor.lo, rminor.hi - rminor.lo)} + 2);
  std::vector<T> scratch(n);
  counting_pass(std::span<const T>(items), scratch.data(), minor, rminor, counts);
  counting_pass(std::span<const T>(scratch), items.data(), major, rmajor, counts);
}

/// `stable_sort_by_index` calling `step(weight)` (a `Status`) as it goes, with the items a piece
/// of the work handles; its failure ends the sort, `out` as it was.
template <class T, class Key, class Step>
  requires index_sort_detail::IndexKey<T, Key>
[[nodiscard]] Status stable_sort_by_index(std::span<const T> in, std::vector<T>& out, Key key,
                                          Step&& step) {
  using namespace index_sort_detail;
  const KeyRange r = OV_TRY(stepped_key_range(in, key, step));
  std::vector<T> sorted;
  if (in.empty() || !counting_sort_pays(r.lo, r.hi, in.size())) {
    sorted.assign(in.begin(), in.end());
    OV_TRY(stepped_stable_sort(
        sorted, [&](const T& a, const T& b) { return key(a) < key(b); }, step));
  } else {
    const std::unique_ptr<size_t[]> counts = counters(r);
    // The room is filled between steps too: hundreds of megabytes at once would be a pause.
    constexpr size_t kPiece = size_t{1} << 16;
    sorted.reserve(in.size());
    while (sorted.size() < in.size()) {
      const size_t hi = std::min(in.size(), sorted.size() + kPiece);
      OV_TRY(step(1 + (hi - sorted.size()) / 16));
      sorted.resize(hi);
    }
    OV_TRY(stepped_counting_pass(in, sorted.data(), key, r, counts.get(), step));
  }
  out = std::move(sorted);
  return {};
}

/// `stable_sort_by_index_pair` calling `step(weight)` (a `Status`) as it goes, with the items a
/// piece of the work handles; its failure ends the sort with `items` unspecified (the caller
/// drops them).
template <class T, class Major, class Minor, class Step>
  requires index_sort_detail::IndexKey<T, Major> && index_sort_detail::IndexKey<T, Minor>
[[nodiscard]] Status stable_sort_by_index_pair(std::vector<T>& items, Major major, Minor minor,
                                               Step&& step) {
  using namespace index_sort_detail;
  const size_t n = items.size();
  const KeyRange rmajor = OV_TRY(stepped_key_range(std::span<const T>(items), major, step));
  const KeyRange rminor = OV_TRY(stepped_key_range(std::span<const T>(items), minor, step));
  if (n == 0 || !counting_sort_pays(rmajor.lo, rmajor.hi, n) ||
      !counting_sort_pays(rminor.lo, rminor.hi, n)) {
    return stepped_stable_sort(
        items,
        [&](const T& a, const T& b) {
          const uint32_t ma = major(a), mb = major(b);
          return ma != mb ? ma < mb : minor(a) < minor(b);
        },
        step);
  }
  const std::unique_ptr<size_t[]> counts =
      counters(rmajor.hi - rmajor.lo > rminor.hi - rminor.lo ? rmajor : rminor);
  // Left uninitialised: filling hundreds of megabytes first would be a pause no step breaks.
  const std::unique_ptr<T[]> scratch = std::make_unique_for_overwrite<T[]>(n);
  OV_TRY(stepped_counting_pass(std::span<const T>(items), scratch.get(), minor, rminor,
                               counts.get(), step));
  return stepped_counting_pass(std::span<const T>(scratch.get(), n), items.data(), major, rmajor,
                               counts.get(), step);
}

}  // namespace ov
