// The text of an expression: "2 x y - 3 x + 4".
#pragma once

#include <string>

#include "core/expression/expression.hpp"

namespace ov {

/// Terms by class (higher-order, quadratic, linear), then the offset; coefficients of 1 and -1
/// are implied, zero terms left out, and an expression without any prints "0". A variable
/// removed from the environment since gives `VariableNotExisting`, and `out` is left as it was;
/// so does `Interrupted`, when the interrupt hook asks to stop (millions of terms take seconds).
[[nodiscard]] Status fmt_display(std::string& out, const Expression& expr);

}  // namespace ov
