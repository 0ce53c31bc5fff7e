// The one-line representation of a solution: every part in stored order.
#pragma once

#include <string>

#include "core/solution/solution.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// repr(solution): "Solution(samples=..., ..., sense=Minimize)", without cutting. Every value
/// is written: `Interrupted` when the interrupt hook asks to stop, with nothing appended.
[[nodiscard]] Status fmt_repr(std::string& out, const Solution& solution, const PyFmtOpts& opts);

}  // namespace ov
