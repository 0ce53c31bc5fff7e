// The samples of a solution as a whole: their text, their rows of values, and one stored value
// by (sample, position), every read checked against the column it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"

namespace ov {

/// "{\n" + one line per sample below the smaller of the number of samples and the length of
/// the counts, each "  " + the sample text + ": " + its count, joined by ",\n" + "\n}".
/// `IndexOutOfBounds` when a column is shorter than the first.
[[nodiscard]] Result<std::string> samples_text(const Solution& solution);

/// Every sample's values in column order, one list per sample; `IndexOutOfBounds` when a column
/// is shorter than the first, `Interrupted` when the interrupt hook asks to stop.
[[nodiscard]] Result<std::vector<std::vector<SampleValue>>> sample_rows(const Solution& solution);

// The pair form of indexing the samples, read under one lock: both sizes, and the stored value
// when `sample` and `position` lie below them and the column holds the row. A pair within both
// sizes without a value met a column shorter than the first; the caller reports it as out of
// range like any other.
struct PairLookup {
  size_t num_samples;
  size_t sample_len;
  std::optional<double> value;
};
[[nodiscard]] PairLookup lookup_pair(const Solution& solution, uint64_t sample, uint64_t position);

}  // namespace ov
