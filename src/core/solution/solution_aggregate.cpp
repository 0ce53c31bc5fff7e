// Merging identical samples of a solution into their first occurrence.
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/solution/row_mask.hpp"
#include "core/solution/solution.hpp"

namespace ov {

namespace {

// Two samples are the same when the shortest decimal texts of their values agree. Those texts
// are equal exactly when the bit patterns are, except that every NaN reads "NaN"; comparing
// bits with NaN folded to one pattern decides the same without building any text.
inline uint64_t sample_bits(double v) noexcept {
  return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(v);
}

struct Rows {
  std::vector<std::span<const double>> columns;
};

// Row hashes computed column by column, so that the columns are read in their memory order.
std::vector<uint64_t> row_hashes(const Rows& rows, size_t n) {
  std::vector<uint64_t> hashes(n, 0x9e3779b97f4a7c15ull);
  for (const auto& col : rows.columns) {
    for (size_t r = 0; r < n; ++r) {
      uint64_t h = hashes[r] ^ sample_bits(col[r]);
      h *= 0xff51afd7ed558ccdull;
      hashes[r] = h ^ (h >> 32);
    }
  }
  return hashes;
}

struct RowHash {
  const std::vector<uint64_t>* hashes;
  size_t operator()(size_t row) const noexcept { return (*hashes)[row]; }
};

struct RowEq {
  const Rows* rows;
  bool operator()(size_t a, size_t b) const noexcept {
    for (const auto& col : rows->columns) {
      if (sample_bits(col[a]) != sample_bits(col[b])) return false;
    }
    return true;
  }
};

inline uint64_t saturating_add(uint64_t a, uint64_t b) noexcept {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

}  // namespace

void Solution::aggregate() {
  const size_t n = num_samples();
  if (n == 0) return;

  Rows rows;
  rows.columns.reserve(samples.size());
  for (const auto& entry : samples) rows.columns.push_back(entry.second.values());

  const std::vector<uint64_t> hashes = row_hashes(rows, n);
  std::unordered_set<size_t, RowHash, RowEq> firsts(n, RowHash{&hashes}, RowEq{&rows});
  std::vector<uint8_t> keep(n, 1);
  bool merged = false;
  for (size_t row = 0; row < n; ++row) {
    const auto [it, inserted] = firsts.insert(row);
    if (inserted) continue;
    keep[row] = 0;
    merged = true;
    // Counts saturate rather than wrap: a merged count never reads smaller than its parts.
    const size_t first = *it;
    if (row < counts.size() && first < counts.size())
      counts[first] = saturating_add(counts[first], counts[row]);
  }
  if (!merged) return;

  const std::span<const uint8_t> mask(keep);
  for (auto it = samples.begin(); it != samples.end(); ++it) keep_rows(it.value().values_, mask);
  keep_rows(counts, mask);
  if (raw_energies) keep_rows(*raw_energies, mask);
  if (obj_values) keep_rows(*obj_values, mask);
  if (feasible) keep_rows(*feasible, mask);
  for (auto& [name, flags] : constraints) keep_rows(flags, mask);
  for (auto& [name, flags] : variable_bounds) keep_rows(flags, mask);
}

}  // namespace ov
