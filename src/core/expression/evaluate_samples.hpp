// Evaluating an expression on every sample of a solution at once.
#pragma once

#include <vector>

#include "base/error.hpp"
#include "core/expression/expression.hpp"
#include "core/solution/solution.hpp"

namespace ov {

/// The expression's value on each sample of `solution`, in sample order, each with the bits of
/// `evaluate` on that sample's dense values. Variables are read by name: an InvertedBinary one as
/// 1 - its twin's column. The column plan is built first, under the environment's read lock:
/// `InvalidInversion` for a twinless inverted variable, `VariableNotExisting` for a variable (or
/// twin) the environment no longer holds. Then, only when there is a sample, a column missing
/// from the solution is `VariableNotExisting` with its name, and one shorter than the samples
/// `IndexOutOfBounds`. The caller keeps both read-locked.
[[nodiscard]] Result<std::vector<double>> evaluate_samples(const Expression& expr,
                                                           const Solution& solution);

}  // namespace ov
