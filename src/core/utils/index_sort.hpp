// Stable sorts of term batches by variable indices, in time linear in the batch when the
// indices are dense enough for a counting pass.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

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

// One stable counting pass of `in` into `out` (as long as `in`); `counts` holds at least
// hi - lo + 2 entries. Cannot fail.
template <class T, class Key>
void counting_pass(std::span<const T> in, T* out, Key key, KeyRange r,
                   std::vector<size_t>& counts) noexcept {
  const size_t buckets = size_t{r.hi - r.lo} + 1;
  std::fill_n(counts.begin(), buckets + 1, size_t{0});
  for (const T& t : in) ++counts[static_cast<uint32_t>(key(t)) - r.lo + size_t{1}];
  for (size_t b = 1; b < buckets; ++b) counts[b] += counts[b - 1];
  for (const T& t : in) out[counts[static_cast<uint32_t>(key(t)) - r.lo]++] = t;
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

}  // namespace ov
