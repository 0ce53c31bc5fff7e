// The one-line representation of a solution: every part in stored order.
#pragma once

#include <string>

#include "core/solution/solution.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// repr(solution): "Solution(samples=..., ..., sense=Minimize)", without cutting.
void fmt_repr(std::string& out, const Solution& solution, const PyFmtOpts& opts);

}  // namespace ov
