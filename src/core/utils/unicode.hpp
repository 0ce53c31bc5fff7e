// Unicode character properties and case mapping (ICU underneath). Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ov {

/// The Alphabetic property of a code point.
bool is_alphabetic(char32_t c);
/// The White_Space property of a code point.
bool is_white_space(char32_t c);
/// East Asian Width display columns of a code point: 2 for Wide and Fullwidth, else 1
/// (0 for control characters).
int east_asian_width_columns(char32_t c);

/// Full Unicode lower- and upper-casing of a UTF-8 text.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

/// Decodes the first code point of a non-empty UTF-8 text; sets `length` to its byte count.
/// Invalid bytes decode as U+FFFD of length 1.
char32_t decode_utf8(std::string_view text, size_t& length);

/// Replaces every run of White_Space characters with one space (the `\s+` collapse).
std::string collapse_white_space(std::string_view text);

}  // namespace ov
