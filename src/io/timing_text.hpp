// The text of a timing: its total and the sum of each named list of durations.
#pragma once

#include <string>

#include "core/solution/timing.hpp"

namespace ov {

/// str() and repr() of a timing: "Timing(total=1.5, qpu=0.25, solve=1.0)", numbers in their
/// debug number text.
void fmt_repr(std::string& out, const Timing& timing);

}  // namespace ov
