// Merging identical samples of a solution into their first occurrence.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "base/interrupt.hpp"
#include "core/solution/flag_map_copy.hpp"
#include "core/solution/row_mask.hpp"
#include "core/solution/solution.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"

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

// A solution of millions of samples takes seconds to merge: the loops below step the poll per
// piece of rows or per list, weighted by the entries (a hash or a copy, a nanosecond or so each).
constexpr size_t kPiece = size_t{1} << 16;

// Row hashes computed column by column, so that the columns are read in their memory order.
// Fresh room of hundreds of megabytes takes a while to touch: the lists are filled between polls.
Result<std::vector<uint64_t>> row_hashes(const Rows& rows, size_t n, InterruptPoll& poll) {
  const auto step = [&](uint64_t weight) { return poll.step(weight); };
  std::vector<uint64_t> hashes;
  OV_TRY(polled_assign(hashes, n, uint64_t{0x9e3779b97f4a7c15ull}, poll));
  for (const auto& col : rows.columns) {
    for (size_t lo = 0; lo < n; lo += kPiece) {
      const size_t hi = std::min(n, lo + kPiece);
      OV_TRY(step(1 + (hi - lo) / 64));
      for (size_t r = lo; r < hi; ++r) {
        uint64_t h = hashes[r] ^ sample_bits(col[r]);
        h *= 0xff51afd7ed558ccdull;
        hashes[r] = h ^ (h >> 32);
      }
    }
  }
  return hashes;
}

// The first row of each group of identical samples: an open-addressing table of rows (at most
// half full) with their hashes beside them, probed linearly from a slot the hash picks. No
// allocation per row, and a probe reads one slot.
class FirstRows {
 public:
  FirstRows(const Rows& rows, const std::vector<uint64_t>& hashes)
      : rows_(rows), hashes_(hashes), shift_(64 - std::bit_width(2 * hashes.size() | 1)) {}

  /// The empty slots, made a piece at a time between steps of `poll`; before any `first_of`.
  [[nodiscard]] Status make_room(InterruptPoll& poll) {
    return polled_assign(slots_, size_t{1} << (64 - shift_), Slot{0, kEmpty}, poll);
  }

  /// The first row seen with the samples of `row`; `row` itself, now recorded, when none was.
  size_t first_of(size_t row) {
    const size_t mask = slots_.size() - 1;
    const uint64_t hash = hashes_[row];
    // Fibonacci hashing spreads the row hash over the slots' bits.
    for (size_t i = (hash * 0x9e3779b97f4a7c15ull) >> shift_;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.row == kEmpty) {
        slot = Slot{hash, row};
        return row;
      }
      if (slot.hash == hash && same(slot.row, row)) return slot.row;
    }
  }

 private:
  static constexpr size_t kEmpty = SIZE_MAX;
  struct Slot {
    uint64_t hash;
    size_t row;
  };

  bool same(size_t a, size_t b) const noexcept {
    for (const auto& col : rows_.columns) {
      if (sample_bits(col[a]) != sample_bits(col[b])) return false;
    }
    return true;
  }

  const Rows& rows_;
  const std::vector<uint64_t>& hashes_;
  int shift_;
  std::vector<Slot> slots_;
};

// The rows that stay (the first of each group of identical samples) and the counts they take;
// found without changing the solution.
struct Duplicates {
  std::vector<uint8_t> keep;
  std::vector<uint64_t> counts;
  size_t kept;  // rows that stay
};

// Rows between two steps of the dedup loop, for samples of up to 16 columns.
constexpr size_t kRows = 1024;

// None when no two samples are the same. `poll` is stepped when given: the plain merge passes
// none.
Result<std::optional<Duplicates>> find_duplicates(const Solution& s, InterruptPoll* given) {
  InterruptPoll never = InterruptPoll::never();
  InterruptPoll& poll = given != nullptr ? *given : never;
  const auto step = [&](uint64_t weight) { return poll.step(weight); };
  const size_t n = s.num_samples();
  if (n == 0) return std::nullopt;

  Rows rows;
  rows.columns.reserve(s.samples.size());
  for (const auto& entry : s.samples) {
    OV_TRY(poll.step());
    rows.columns.push_back(entry.second.values());
  }

  const std::vector<uint64_t> hashes = OV_TRY(row_hashes(rows, n, poll));
  FirstRows firsts(rows, hashes);
  OV_TRY(firsts.make_room(poll));
  std::optional<Duplicates> found;
  // A step per piece of rows, weighted by the values a row's comparison may read: the poll's own
  // cost stays out of the per-row work, and rows of thousands of columns come a few at a time.
  const size_t width = std::max<size_t>(1, rows.columns.size());
  const size_t piece = std::clamp<size_t>(kRows * 16 / width, 1, kRows);
  for (size_t lo = 0; lo < n; lo += piece) {
    const size_t hi = std::min(n, lo + piece);
    OV_TRY(step((hi - lo) * width));
    for (size_t row = lo; row < hi; ++row) {
      const size_t first = firsts.first_of(row);
      if (first == row) continue;
      if (!found) {
        found.emplace(Duplicates{{}, OV_TRY(polled_copy(s.counts, poll)), n});
        OV_TRY(polled_assign(found->keep, n, uint8_t{1}, poll));
      }
      found->keep[row] = 0;
      --found->kept;
      // Counts saturate rather than wrap: a merged count never reads smaller than its parts.
      std::vector<uint64_t>& counts = found->counts;
      if (row < counts.size() && first < counts.size())
        counts[first] = saturating_count_sum(counts[first], counts[row]);
    }
  }
  return found;
}

// Steps `poll` by a list's entries.
uint64_t list_weight(size_t entries) noexcept { return 1 + entries / 64; }

}  // namespace

Status Solution::aggregate(InterruptPoll& poll) {
  std::optional<Duplicates> found = OV_TRY(find_duplicates(*this, &poll));
  if (!found) return {};
  const std::span<const uint8_t> mask(found->keep);
  const auto keep = [&]<class T>(std::vector<T>& list) -> Status {
    OV_TRY(poll.step(list_weight(list.size())));
    keep_rows(list, mask);
    return {};
  };
  for (auto it = samples.begin(); it != samples.end(); ++it) OV_TRY(keep(it.value().values_));
  counts = std::move(found->counts);
  OV_TRY(keep(counts));
  if (raw_energies) OV_TRY(keep(*raw_energies));
  if (obj_values) OV_TRY(keep(*obj_values));
  if (feasible) OV_TRY(keep(*feasible));
  for (auto& [name, flags] : constraints) OV_TRY(keep(flags));
  for (auto& [name, flags] : variable_bounds) OV_TRY(keep(flags));
  return {};
}

void Solution::aggregate() {
  std::optional<Duplicates> found = find_duplicates(*this, nullptr).value();
  if (!found) return;
  const std::span<const uint8_t> mask(found->keep);
  for (auto it = samples.begin(); it != samples.end(); ++it) keep_rows(it.value().values_, mask);
  counts = std::move(found->counts);
  keep_rows(counts, mask);
  if (raw_energies) keep_rows(*raw_energies, mask);
  if (obj_values) keep_rows(*obj_values, mask);
  if (feasible) keep_rows(*feasible, mask);
  for (auto& [name, flags] : constraints) keep_rows(flags, mask);
  for (auto& [name, flags] : variable_bounds) keep_rows(flags, mask);
}

Result<Solution> Solution::clone(InterruptPoll& poll) const {
  // A list at a time; the maps of flags keep their order of iteration.
  Solution out;
  out.samples = OV_TRY(SampleMap::copy_of(
      samples, [&](const SampleColumn& column) { return poll.step(list_weight(column.size())); }));
  out.counts = OV_TRY(polled_copy(counts, poll));
  if (raw_energies) out.raw_energies = OV_TRY(polled_copy(*raw_energies, poll));
  if (obj_values) out.obj_values = OV_TRY(polled_copy(*obj_values, poll));
  if (feasible) out.feasible = OV_TRY(polled_copy(*feasible, poll));
  out.constraints = OV_TRY(copy_flag_map(constraints, poll));
  out.variable_bounds = OV_TRY(copy_flag_map(variable_bounds, poll));
  out.timing = timing;
  out.sense = sense;
  return out;
}

Result<Solution> Solution::aggregated(InterruptPoll& poll) const {
  const std::optional<Duplicates> found = OV_TRY(find_duplicates(*this, &poll));
  if (!found) return clone(poll);
  // Only the rows that stay are copied, a list at a time with a step before each.
  const std::span<const uint8_t> mask(found->keep);
  const auto kept = [&]<class T>(const std::vector<T>& list) -> Result<std::vector<T>> {
    // Written through a pointer into room made first: a check of the room per entry would
    // cost as much as the copy.
    const size_t n = std::min(list.size(), mask.size());
    std::vector<T> rows(std::min(n, found->kept));
    T* out = rows.data();
    size_t lo = 0;
    do {
      const size_t hi = std::min(n, lo + kPiece);
      OV_TRY(poll.step(list_weight(hi - lo)));
      for (size_t i = lo; i < hi; ++i) {
        if (mask[i]) *out++ = list[i];
      }
      lo = hi;
    } while (lo < n);
    rows.resize(static_cast<size_t>(out - rows.data()));
    return rows;
  };
  Solution out;
  for (const auto& [name, column] : samples) {
    SampleColumn rows(column.kind());
    rows.values_ = OV_TRY(kept(column.values_));
    samples_insert_full(out.samples, name, std::move(rows));
  }
  out.counts = OV_TRY(kept(found->counts));
  if (raw_energies) out.raw_energies = OV_TRY(kept(*raw_energies));
  if (obj_values) out.obj_values = OV_TRY(kept(*obj_values));
  if (feasible) out.feasible = OV_TRY(kept(*feasible));
  // The maps keep their order of iteration.
  const auto kept_flags = [&](const FlagList& flags) { return select_rows(flags, mask); };
  out.constraints = OV_TRY(copy_flag_map(constraints, poll, kept_flags));
  out.variable_bounds = OV_TRY(copy_flag_map(variable_bounds, poll, kept_flags));
  out.timing = timing;
  out.sense = sense;
  return out;
}

}  // namespace ov
