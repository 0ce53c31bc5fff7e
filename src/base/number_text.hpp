// Texts of 64-bit floats, all from the shortest round-trip digits.
#pragma once

#include <string>

namespace ov {

/// Number text: positional, no exponent, integral values without a point ("2", "0.5", "-0",
/// "1e21" as a one and 21 zeros), "NaN", "inf", "-inf". Also the text of a value in a sample key.
void append_number_text(std::string& out, double value);
[[nodiscard]] std::string number_text(double value);

/// Debug number text: exponent form for nonzero magnitudes below 1e-4 or at least 1e16
/// ("1e16", "2.5e-5"), else positional with at least one fractional digit ("2.0", "-0.0").
void append_debug_number_text(std::string& out, double value);
[[nodiscard]] std::string debug_number_text(double value);

}  // namespace ov
