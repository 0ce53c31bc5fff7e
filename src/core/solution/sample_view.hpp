// Views of one sample of a solution: its values by name, and its per-sample results.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/solution/solution.hpp"

namespace ov {

// One sample of a solution; the caller keeps the solution alive and read-locked.
struct SampleView {
  const Solution* solution;
  size_t row;

  /// The value at the view's row in the column `name`; `VariableNotExisting` with the name when
  /// there is no such column. A row beyond that column is an internal failure.
  [[nodiscard]] Result<double> value_of(std::string_view name) const;
};

// The results of one sample; the caller guarantees the row is below every list's length.
struct ResultView {
  const Solution* solution;
  size_t row;

  uint64_t count() const { return solution->counts.at(row); }
  std::optional<double> obj_value() const;
  std::optional<double> raw_energy() const;
  std::optional<bool> feasible() const;
  /// Each constraint name with its flag at the row; none when the map is empty.
  std::optional<std::unordered_map<std::string, bool>> constraints() const;
  /// Each variable name with its bound flag at the row; none when the map is empty.
  std::optional<std::unordered_map<std::string, bool>> variable_bounds() const;
};

}  // namespace ov
