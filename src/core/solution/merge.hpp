// Joining solutions over the same variables and sense into one.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/model/model.hpp"
#include "core/solution/solution.hpp"

namespace ov {

/// Solutions joined as `from_many` joins them, from inputs of the caller's own. None: the
/// empty solution, neither merged nor evaluated. Else the first input grows by the others in
/// order: each must have the first's sense (`UnsupportedOperation` "solutions with different
/// sense cannot be merged.") and column names (`UnsupportedOperation` "solutions with different
/// variables cannot be merged."); its columns' values are appended to the columns of the same
/// names (a non-empty column of another kind is `Dtype` with that kind in lower case); result
/// flags, counts and lists are appended, an optional list or the timing absent from one input
/// being absent from the result; timings add their totals and join their named lists. Result
/// names missing from some inputs would leave their flags short of the samples: they are
/// dropped. Identical samples are merged, then the solution is evaluated against `model` with
/// `tol` when one is given (under its read lock), keeping its own sense.
[[nodiscard]] Result<Solution> merge_solutions(std::vector<Solution> inputs,
                                               const std::optional<ModelHandle>& model,
                                               std::optional<double> tol);
/// The same on the solutions behind `inputs`: the first is copied, each other one read under its
/// read lock while it is appended (one solution may come twice). Only the first is copied: a
/// copy of each input, freed once appended, took as long again as the merge.
[[nodiscard]] Result<Solution> merge_shared_solutions(std::span<const SolutionHandle> inputs,
                                                      const std::optional<ModelHandle>& model,
                                                      std::optional<double> tol);

}  // namespace ov
