// How refusals quote the text they name: characters that do not show stand as their codes.
#pragma once

#include <string>
#include <string_view>

namespace ov {

/// Where the first character of `text` that does not show stands, or null when every one shows.
/// None shows that `is_visible` refuses (controls, format characters such as a byte-order mark,
/// separators other than the space, default-ignorable and unassigned code points, a byte of
/// broken UTF-8), nor a combining mark at the start, after a space or after such a character:
/// nothing carries it there.
[[nodiscard]] const char* first_hidden(std::string_view text);

/// The code of the first character of a non-empty text, "U+0009"; a byte of broken UTF-8 reads
/// as U+FFFD.
[[nodiscard]] std::string character_code(std::string_view text);

/// `text` as a refusal quotes it: unchanged when every character shows, so that messages about
/// visible text keep their words; otherwise each character that does not show stands as its code
/// in braces ("x{U+200B}"), so that a quote that looks valid says what it holds.
[[nodiscard]] std::string quoted(std::string_view text);

/// `text` as it shows: without its characters that do not show other than white space (a
/// zero-width space, a soft hyphen, a control that is no white space, a combining mark on
/// nothing, a byte of broken UTF-8). Two names that differ only by such characters look alike.
[[nodiscard]] std::string shown_text(std::string_view text);

}  // namespace ov
