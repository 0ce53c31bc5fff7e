// Text, rows and pair lookups over all samples of a solution.
#include "core/solution/sample_listing.hpp"

#include <algorithm>
#include <charconv>

#include "base/interrupt.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {

namespace {

// The first column without an entry at `rows - 1`.
Status check_columns(const Solution& solution, size_t rows) {
  if (rows == 0) return {};
  for (const auto& [name, column] : solution.samples) {
    if (column.size() < rows) [[unlikely]]
      return fail(row_beyond_list(column.size(), "column '" + name + "'", column.size()));
  }
  return {};
}

}  // namespace

Result<std::string> samples_text(const Solution& solution) {
  const size_t shown = std::min(solution.num_samples(), solution.counts.size());
  OV_TRY(check_columns(solution, shown));
  std::string out = "{\n";
  for (size_t row = 0; row < shown; ++row) {
    if (row > 0) out += ",\n";
    out += "  ";
    out += solution.sample_texts(row);
    out += ": ";
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, solution.counts[row]);
    (void)ec;
    out.append(digits, end);
  }
  out += "\n}";
  return out;
}

Result<std::vector<std::vector<SampleValue>>> sample_rows(const Solution& solution) {
  const size_t n = solution.num_samples();
  OV_TRY(check_columns(solution, n));
  InterruptPoll poll;
  std::vector<std::vector<SampleValue>> rows(n);
  for (std::vector<SampleValue>& row : rows) {
    OV_TRY(poll.step());
    row.reserve(solution.samples.size());
  }
  for (const auto& [name, column] : solution.samples) {
    OV_TRY(poll.step(1 + n / 4));
    for (size_t row = 0; row < n; ++row) rows[row].push_back(column.get(row));
  }
  return rows;
}

PairLookup lookup_pair(const Solution& solution, uint64_t sample, uint64_t position) {
  PairLookup out{solution.num_samples(), solution.samples.size(), std::nullopt};
  if (sample >= out.num_samples || position >= out.sample_len) return out;
  const SampleColumn& column = solution.samples.nth(position).second;
  if (sample < column.size()) out.value = column[sample];
  return out;
}

}  // namespace ov
