// Decimal numbers of the LP and MPS text formats.
#pragma once

#include <optional>
#include <string_view>

namespace ov {

/// The value of a decimal number: an optional sign, then digits with an optional point (at least
/// one digit) and an optional exponent (e or E, an optional sign, digits), or one of inf,
/// infinity and nan in any case after the optional sign. Nothing else may stand in `text`.
/// Magnitudes beyond the range round to an infinity or a zero of the number's sign.
[[nodiscard]] std::optional<double> parse_decimal(std::string_view text) noexcept;

/// The value of an unsigned run of digits and points, possibly ending in an exponent, as the LP
/// tokenizer cuts it: the same syntax as `parse_decimal` without sign and words.
[[nodiscard]] std::optional<double> parse_unsigned_decimal(std::string_view text) noexcept;

}  // namespace ov
