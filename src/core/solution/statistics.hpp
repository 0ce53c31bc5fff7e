// Statistics over the per-sample results of a solution. Where two lists are paired (values
// with counts, values with flags) only the rows both hold take part.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/solution/solution.hpp"
#include "core/solution/value_source.hpp"

namespace ov {

/// Sum of value × count over sum of counts (both from +0.0, in row order); NaN without rows.
/// `Computation` "Field '{}' not evaluated." when the selected list is absent.
[[nodiscard]] Result<double> expectation_value(const Solution& solution, ValueSource source);

/// As `expectation_value` with the weights exp(-beta × value) × count. `Computation` "beta
/// needs to be >= 0, is {}" unless beta is finite and not below zero (checked first).
[[nodiscard]] Result<double> temperature_weighted(const Solution& solution, double beta,
                                                  ValueSource source);

/// (1 / k) × the sum of the k smallest values under the IEEE total order, k = ceil(alpha × n)
/// over all rows; counts and sense play no part; NaN without values. `Computation` "alpha not
/// in (0, 1], is {}" unless 0 < alpha <= 1 (checked first).
[[nodiscard]] Result<double> cvar(const Solution& solution, double alpha, ValueSource source);

/// Counts of feasible rows over all counts; NaN without rows or counts. `Computation`
/// "feasible is not set." without feasibility flags.
[[nodiscard]] Result<double> feasibility_ratio(const Solution& solution);

/// The constraint violated in the most rows (each row once, whatever its count); among equal
/// ones the name first in byte order. `Computation` "constraints is not set." without results.
[[nodiscard]] Result<std::string> highest_constraint_violation(const Solution& solution);

/// The feasible rows whose objective value is within 2^-52 (absolute, or relative to the larger
/// magnitude) of the best feasible one (least for Min, greatest for Max, IEEE total order), in
/// row order; both values must be finite, so a NaN or infinite best gives no row. None without
/// objective values or feasibility flags, or without a feasible row. `Interrupted` when the
/// interrupt hook asks to stop.
[[nodiscard]] Result<std::optional<std::vector<size_t>>> best_rows(const Solution& solution);

}  // namespace ov
