// Cell texts of solution tables: floats, integers, counts, binary and spin values, alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// Widths handed to the cell rules are clamped to this; larger ones could ask for texts of
// unbounded length.
inline constexpr size_t kMaxCellWidth = 65535;

/// Appends `text` with spaces before it up to `width` characters; never cuts.
void append_right_aligned(std::string& out, std::string_view text, size_t width);
[[nodiscard]] std::string right_aligned(std::string_view text, size_t width);

/// The first `count` characters of a UTF-8 text (the whole text when it is shorter).
[[nodiscard]] std::string_view first_chars(std::string_view text, size_t count);

/// Removes trailing zeros of a text with a point and no exponent, keeping one digit after the
/// point ("2.000" -> "2.0", "2.50" -> "2.5").
void trim_fraction_zeros(std::string& text);

/// A float in `width` characters: fixed-point with as many fraction digits as fit, else the
/// exponent form with width - 4 mantissa digits (0 when the width is below 4).
[[nodiscard]] std::string float_cell_text(size_t width, double value);
/// Decimal when it fits in `width`, else the integer exponent form ("1.2e5") right-aligned.
[[nodiscard]] std::string int_cell_text(int64_t value, size_t width);
[[nodiscard]] std::string count_cell_text(uint64_t value, size_t width);
/// "0" or "1" (any nonzero integer part), right-aligned.
[[nodiscard]] std::string binary_cell_text(double value, size_t width);
/// "1" when the integer part is 1, else "-1", right-aligned.
[[nodiscard]] std::string spin_cell_text(double value, size_t width);

}  // namespace ov
