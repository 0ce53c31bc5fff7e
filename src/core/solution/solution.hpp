// The columnar solution: samples by variable name, counts and per-sample results.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/model/sense.hpp"
#include "core/solution/column_map.hpp"
#include "core/solution/sample_column.hpp"
#include "core/solution/timing.hpp"
#include "core/utils/ordered_map.hpp"
#include "core/utils/shared.hpp"

namespace ov {

class VarRef;

/// a + b, or 2^64 − 1 where the sum would pass it: a sum of counts never reads smaller than
/// its parts.
constexpr uint64_t saturating_count_sum(uint64_t a, uint64_t b) noexcept {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Per-sample truth values, one byte each (0 or 1) so that they copy straight into arrays.
using FlagList = std::vector<uint8_t>;
// Column order is the map's insertion order; storing under an existing name keeps its place.
using SampleMap = ColumnMap;
// Name to per-sample flags; no defined iteration order.
using FlagMap = std::unordered_map<std::string, FlagList, StringHash, std::equal_to<>>;

// A per-sample list of the wrong length: what it is ("column 'x'", "counts", "constraint 'c'"),
// its length and the number of samples.
struct LengthMismatch {
  std::string what;
  size_t length;
  size_t expected;
};

// Invariants: n is the length of the first column (0 without columns); every column, `counts`,
// each present list and every flag list hold n entries (without columns they are not held to it:
// samples of no variables still have counts); every column's values lie in its domain.
// The constructors, edits and setters refuse input that would break the lengths, and the decoder
// checks them; the views check each row they read all the same, since a view may outlive a
// change of the solution.
struct Solution {
  SampleMap samples;
  std::vector<uint64_t> counts;
  std::optional<std::vector<double>> raw_energies;
  std::optional<std::vector<double>> obj_values;
  std::optional<FlagList> feasible;
  FlagMap constraints;
  FlagMap variable_bounds;
  std::optional<Timing> timing;
  Sense sense = Sense::Min;

  /// The sum of the counts, stopping at 2^64 − 1 as merged counts do.
  uint64_t total_count() const noexcept;

  /// Number of samples: the length of the first column, 0 without columns.
  size_t num_samples() const noexcept {
    return samples.empty() ? 0 : samples.begin()->second.size();
  }

  /// The rows every per-sample list must hold: the number of samples, or the length of the
  /// counts when there is no column (a column added then must match the counts).
  size_t row_count() const noexcept { return samples.empty() ? counts.size() : num_samples(); }

  /// The first column, `counts` or present list, in that order, whose length is not the number
  /// of samples; none when all agree or there is no column.
  std::optional<LengthMismatch> first_length_mismatch() const;
  /// The same, stepping `poll` per list; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<std::optional<LengthMismatch>> first_length_mismatch(
      InterruptPoll& poll) const;

  /// The column names in column order.
  std::vector<std::string> variable_names() const;
  /// `variable_names`, stepping `poll` per name; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<std::vector<std::string>> variable_names(InterruptPoll& poll) const;

  /// Checked column adds: every value through `SampleColumn::push_checked` of the kind, then the
  /// column is stored under `name`. On the first failure nothing is stored. Lengths are not
  /// compared with other columns.
  [[nodiscard]] Status add_binary_column(std::string name, std::span<const double> values,
                                         std::optional<double> tol);
  [[nodiscard]] Status add_spin_column(std::string name, std::span<const double> values,
                                       std::optional<double> tol);
  [[nodiscard]] Status add_integer_column(std::string name, std::span<const double> values,
                                          std::optional<double> tol);
  /// Values stored as given.
  void add_real_column(std::string name, std::span<const double> values);

  /// A field-by-field independent copy.
  Solution clone() const { return *this; }
  /// `clone`, a list at a time with a step of `poll` before each (gigabytes of samples take a
  /// second to copy); `Interrupted` when it asks to stop.
  [[nodiscard]] Result<Solution> clone(InterruptPoll& poll) const;

  /// Merges identical samples into their first occurrence (see solution_aggregate.cpp).
  void aggregate();
  /// `aggregate`, stepping `poll` as it goes (millions of samples take seconds); on
  /// `Interrupted` the solution may be left partly merged, so callers merge one of their own.
  [[nodiscard]] Status aggregate(InterruptPoll& poll);
  /// What `clone()` then `aggregate()` give, made without copying the merged rows first and
  /// stepping `poll`; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<Solution> aggregated(InterruptPoll& poll) const;

  /// The samples where `mask` is true, as a new solution; `Computation` when the mask's length
  /// is not the number of samples, `Interrupted` when the interrupt hook asks to stop.
  [[nodiscard]] Result<Solution> filter(std::span<const uint8_t> mask) const;

  /// Value of column `name` in sample `row`: `IndexOutOfBounds` "{row}, is {n}" when row >= n,
  /// then `VariableNotExisting` with the name.
  [[nodiscard]] Result<SampleValue> sample_value_by_name(size_t row, std::string_view name) const;
  /// Value of the column at `position` in sample `row`: `IndexOutOfBounds` "{row}, number of
  /// samples is {n}" when row >= n, then "{position}, sample length is {columns}".
  [[nodiscard]] Result<SampleValue> sample_value(size_t row, size_t position) const;
  /// `sample_value_by_name`.
  [[nodiscard]] Result<SampleValue> sample_value(size_t row, std::string_view name) const {
    return sample_value_by_name(row, name);
  }
  /// `sample_value_by_name` with the variable's current name (its `VariableNotExisting` when
  /// the variable is gone); the variable's environment is not compared with anything.
  [[nodiscard]] Result<SampleValue> sample_value(size_t row, const VarRef& variable) const;

  /// "[" + sample `row`'s value texts in column order joined by ", " + "]". Row below n.
  std::string sample_texts(size_t row) const;
};

// How the Python objects share one solution.
using SolutionHandle = Shared<Solution>;

/// Equality of two solutions as `==` compares them. Not symmetric: constraint and bound results
/// are compared for the names of `left` only. Feasibility: unset equals empty; raw energies and
/// objective values: unset differs from empty. Columns in any order; floats by IEEE equality.
/// `Interrupted` when the interrupt hook asks to stop (millions of samples take a second).
[[nodiscard]] Result<bool> solution_equals(const Solution& left, const Solution& right);

/// Stores `column` under `name`: an existing name keeps its place, a new one goes last.
void samples_insert_full(SampleMap& samples, std::string name, SampleColumn column);

}  // namespace ov
