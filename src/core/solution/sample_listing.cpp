// Text, rows and pair lookups over all samples of a solution.
#include "core/solution/sample_listing.hpp"

#include <algorithm>
#include <charconv>

#include "base/interrupt.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {

namespace {

// The first column without an entry at `rows - 1`.
Status check_columns(const Solution& solution, size_t rows, InterruptPoll& poll) {
  // With no rows to show, no column is read, so a solution without samples, or with empty counts
  // in `samples_text`, passes whatever the column lengths are.
  if (rows == 0) return {};
  for (const auto& [name, column] : solution.samples) {
    OV_TRY(poll.step());
    if (column.size() < rows) [[unlikely]]
      return fail(row_beyond_list(column.size(), "column '" + name + "'", column.size()));
  }
  return {};
}

}  // namespace

Result<std::string> samples_text(const Solution& solution) {
  // A line needs both a sample and its count, so only rows present in both are shown: with 5
  // samples and 3 counts, 3 lines are written.
  const size_t shown = std::min(solution.num_samples(), solution.counts.size());
  // Every value is a text: a step per value.
  InterruptPoll poll;
  // Every column is checked before any text is built, so the unchecked `column.get(row)` below
  // cannot pass a short column's end, and a failure returns no partial text.
  OV_TRY(check_columns(solution, shown, poll));
  std::string out = "{\n";
  for (size_t row = 0; row < shown; ++row) {
    OV_TRY(poll.step());
    if (row > 0) out += ",\n";
    out += "  [";
    bool first = true;
    for (const auto& [name, column] : solution.samples) {
      OV_TRY(poll.step());
      if (!first) out += ", ";
      first = false;
      column.get(row).fmt(out);
    }
    out += "]: ";
    char digits[24];
    // 24 characters hold any `uint64_t` in decimal (at most 20 digits), so `to_chars` cannot run
    // out of room and its error code is not checked.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, solution.counts[row]);
    (void)ec;
    out.append(digits, end);
  }
  out += "\n}";
  return out;
}

Result<std::vector<std::vector<SampleValue>>> sample_rows(const Solution& solution) {
  const size_t n = solution.num_samples();
  InterruptPoll poll;
  OV_TRY(check_columns(solution, n, poll));
  // Each row reserves one slot per column before the fill, so the pushes below do not reallocate.
  std::vector<std::vector<SampleValue>> rows(n);
  for (std::vector<SampleValue>& row : rows) {
    OV_TRY(poll.step());
    row.reserve(solution.samples.size());
  }
  // A column's values go to rows all over memory: a step per piece of them.
  constexpr size_t kPiece = 1024;
  // Filling column by column reads each column in memory order; a full piece of 1024 rows steps
  // the poll by 1 + 1024 / 4 = 257.
  for (const auto& [name, column] : solution.samples) {
    for (size_t lo = 0; lo < n; lo += kPiece) {
      const size_t hi = std::min(n, lo + kPiece);
      OV_TRY(poll.step(1 + (hi - lo) / 4));
      // `check_columns` has already made sure every column holds at least `n` rows.
      for (size_t row = lo; row < hi; ++row) rows[row].push_back(column.get(row));
    }
  }
  return rows;
}

PairLookup lookup_pair(const Solution& solution, uint64_t sample, uint64_t position) {
  // Both sizes are filled in before any check, so the caller gets them even when no value is
  // found.
  PairLookup out{solution.num_samples(), solution.samples.size(), std::nullopt};
  if (sample >= out.num_samples || position >= out.sample_len) return out;
  const SampleColumn& column = solution.samples.nth(position).second;
  // A column shorter than the first leaves `value` empty instead of reading past its end.
  if (sample < column.size()) out.value = column[sample];
  return out;
}

}  // namespace ov
