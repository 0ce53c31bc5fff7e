// Unicode character properties and case mapping (ICU underneath). Texts are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

/// The Alphabetic property of a code point.
[[nodiscard]] bool is_alphabetic(char32_t c);
/// Numeric in the broad sense: general category Nd, Nl or No.
[[nodiscard]] bool is_numeric(char32_t c);
/// The White_Space property of a code point (what `\s` matches).
[[nodiscard]] bool is_white_space(char32_t c);
/// Whether a code point shows as a mark of its own: false for controls, format characters,
/// separators (spaces included), surrogates, unassigned and default-ignorable code points.
[[nodiscard]] bool is_visible(char32_t c);
/// Whether a code point is a mark drawn on the character before it (general category Mn or
/// Me): with no character before it, nothing shows it.
[[nodiscard]] bool is_combining_mark(char32_t c);
/// East Asian Width display columns of a code point: 2 for Wide and Fullwidth, else 1
/// (0 for control characters). Table widths do not use this: they count characters.
[[nodiscard]] int east_asian_width_columns(char32_t c);

/// Full Unicode lower- and upper-casing of a UTF-8 text (root locale: "ß" upper-cases to "SS",
/// a final capital sigma lower-cases to "ς").
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

/// Decodes the first code point of a non-empty UTF-8 text; sets `length` to its byte count.
/// Invalid bytes (overlong forms, surrogates, truncated sequences, stray continuation bytes)
/// decode as U+FFFD of length 1.
[[nodiscard]] char32_t decode_utf8(std::string_view text, size_t& length);

/// Number of characters (Unicode scalar values) of a valid UTF-8 text: the width of a text
/// in a table column.
[[nodiscard]] size_t count_chars(std::string_view text) noexcept;

/// Replaces every run of White_Space characters with one space (the `\s+` collapse), asking
/// `poll` once per 64 KiB; `Interrupted` when it asks to stop.
[[nodiscard]] Result<std::string> collapse_white_space(std::string_view text, InterruptPoll& poll);

/// The text without White_Space characters at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace ov
