// Editing a solution in place: adding columns and replacing per-sample lists, each refused when
// its length is not the solution's number of rows (`Solution::row_count`).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/environment/vtype.hpp"
#include "core/solution/build_error.hpp"
#include "core/solution/sample_key.hpp"
#include "core/solution/solution.hpp"

namespace ov {

// Where `add_var` puts its values: the column name and kind; no kind for an inverted binary,
// whose values are dropped.
struct ColumnTarget {
  std::string name;
  std::optional<ColumnKind> kind;
};

/// A name takes `vtype` (none: Binary); a variable its current name and its own type, `vtype`
/// ignored (`VariableNotExisting` when it is gone). Reads the variable's environment only, so
/// call it before locking the solution.
[[nodiscard]] Result<ColumnTarget> add_var_target(const SampleKey& key, std::optional<Vtype> vtype);

/// Stores the values as a column of the target's kind, replacing a column of that name where it
/// stands or appending it. Binary, Spin and Integer values are checked with the default tolerance
/// (`SampleIncompatibleVtype`); then a length other than the row count is refused with
/// `ValueFault` "data length does not match number of samples.". Nothing changes on failure; a
/// target without kind changes nothing and succeeds.
[[nodiscard]] BuildResult<void> add_column(Solution& solution, const ColumnTarget& target,
                                           std::span<const double> values);

/// Replace (or with none, clear) the objective values or raw energies; a list whose length is not
/// the row count is refused with `ValueFault` on "values": "obj_values length does not match
/// number of samples." or "energies length does not match number of samples.".
[[nodiscard]] BuildResult<void> set_obj_values(Solution& solution,
                                               std::optional<std::vector<double>> values);
[[nodiscard]] BuildResult<void> set_raw_energies(Solution& solution,
                                                 std::optional<std::vector<double>> values);

}  // namespace ov
