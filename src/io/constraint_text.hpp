// Texts of constraints and constraint collections.
#pragma once

#include <string>

#include "core/model/constraint.hpp"
#include "core/model/constraint_collection.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// "x + 2 y <= 10"; a right side equal to zero prints "0". Panics for `PySol`. A variable removed
/// since gives `VariableNotExisting`, and `out` is left as it was (also for collections); so
/// does `Interrupted`, when the interrupt hook asks to stop.
[[nodiscard]] Status fmt_display(std::string& out, const Constraint& constraint,
                                 const PyFmtOpts& opts);

/// "{}", "{c1: x + y <= 1}", or one "  name: constraint," line per entry between "{\n" and
/// "\n}". Panics for `PySol`.
[[nodiscard]] Status fmt_display(std::string& out, const ConstraintCollection& collection,
                                 const PyFmtOpts& opts);

}  // namespace ov
