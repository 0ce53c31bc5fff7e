// The display order of a solution's samples.
#pragma once

#include <cstddef>
#include <vector>

#include "core/solution/solution.hpp"

namespace ov {

/// Stored sample positions in display order: feasible first, then the better objective value,
/// then the better raw energy (better by the sense; NaN decides nothing), then the larger count;
/// ties keep their stored order. `Interrupted` when the interrupt hook asks to stop (millions of
/// samples take a while to order).
[[nodiscard]] Result<std::vector<size_t>> row_order(const Solution& solution);

}  // namespace ov
