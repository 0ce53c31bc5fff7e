// Views of one sample of a solution: its values by name or position, and its per-sample results.
//
// A view's row is checked at every read against the lists that read touches, so a view made
// before the solution shrank, or a list shorter than the columns, gives `IndexOutOfBounds`
// rather than a read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/solution/solution.hpp"

namespace ov {

// One sample of a solution; the caller keeps the solution alive and read-locked for each call.
struct SampleView {
  const Solution* solution;
  size_t row;

  /// Number of values: the solution's number of columns.
  size_t size() const noexcept { return solution->samples.size(); }

  /// The raw value at the view's row in the column `name`; `VariableNotExisting` with the name
  /// when there is no such column, `IndexOutOfBounds` when the column has no such row.
  [[nodiscard]] Result<double> value_of(std::string_view name) const;

  /// Item access by position or name (`Solution::sample_value`).
  [[nodiscard]] Result<SampleValue> at(size_t position) const {
    return solution->sample_value(row, position);
  }
  [[nodiscard]] Result<SampleValue> at(std::string_view name) const {
    return solution->sample_value(row, name);
  }

  /// Each column's name and value at the row, in column order (`to_dict`).
  [[nodiscard]] Result<std::vector<std::pair<std::string, SampleValue>>> entries() const;

  /// "[" + the row's value texts in column order joined by ", " + "]"; "[]" without columns.
  [[nodiscard]] Result<std::string> text() const;
};

using FlagsAtRow = std::unordered_map<std::string, bool>;

// The results of one sample. Each read fails with `IndexOutOfBounds` "{row}, {list} length is
// {length}" when the list it reads has no entry at the row.
struct ResultView {
  const Solution* solution;
  size_t row;

  [[nodiscard]] Result<uint64_t> count() const;
  /// None when the solution holds no objective values (raw energies, feasibility flags).
  [[nodiscard]] Result<std::optional<double>> obj_value() const;
  [[nodiscard]] Result<std::optional<double>> raw_energy() const;
  [[nodiscard]] Result<std::optional<bool>> feasible() const;
  /// Each constraint name with its flag at the row; none when the map is empty.
  [[nodiscard]] Result<std::optional<FlagsAtRow>> constraints() const;
  /// Each variable name with its bound flag at the row; none when the map is empty.
  [[nodiscard]] Result<std::optional<FlagsAtRow>> variable_bounds() const;
};

/// `IndexOutOfBounds` "{row}, {what} length is {length}".
[[nodiscard]] Error row_beyond_list(size_t row, std::string_view what, size_t length);

}  // namespace ov
