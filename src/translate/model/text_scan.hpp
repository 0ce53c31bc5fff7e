// Line and field scanning shared by the LP and MPS readers: lines, white space, upper case.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The lines of a text, split at "\n"; a "\r" right before the "\n" goes with it, and a last
// line without "\n" counts when it is not empty.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) noexcept : rest_(text) {}
  /// The next line, or false at the end.
  bool next(std::string_view& line) noexcept {
    if (rest_.empty()) return false;
    const size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      line = rest_;
      rest_ = {};
    } else {
      line = rest_.substr(0, end);
      rest_.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return true;
  }

 private:
  std::string_view rest_;
};

/// The text without the UTF-8 byte-order mark it starts with, if any: the mark is no part of
/// the first line.
constexpr std::string_view without_byte_order_mark(std::string_view text) noexcept {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

/// "{line}:{column}" of the byte at `at`, a position in `text`: both count from 1, the column
/// in characters. For refusals: the lines before it are counted anew at each call.
[[nodiscard]] std::string text_place(std::string_view text, const char* at);

/// The line of `text` that holds `at`, a position in it: without its line feed, and without a
/// carriage return right before that, as `LineCursor` gives it. A line feed's position is in the
/// line it ends.
[[nodiscard]] std::string_view line_around(std::string_view text, const char* at);

/// Whether `at` lies in `text` or right after it; a pointer into any other text compares too.
inline bool within(const char* at, std::string_view text) noexcept {
  const std::less_equal<const char*> not_after;
  return not_after(text.data(), at) && not_after(at, text.data() + text.size());
}

/// Whether the byte is ASCII white space (tab, line feed, vertical tab, form feed, carriage
/// return, space): the only White_Space characters below 0x80.
constexpr bool is_ascii_space(unsigned char b) noexcept {
  return b == ' ' || (b >= 0x09 && b <= 0x0d);
}

/// The text without Unicode White_Space at either end.
[[nodiscard]] std::string_view trim_text(std::string_view text);

/// The pieces of `text` between runs of Unicode White_Space, none empty, appended to `out`
/// after clearing it.
void split_fields(std::string_view text, std::vector<std::string_view>& out);

/// Whether the text holds Unicode White_Space anywhere: a name holding it would read back as two
/// fields of an MPS line, or as a header and a name in the LP readers of other tools.
[[nodiscard]] bool holds_white_space(std::string_view text);

/// Whether every byte is below 0x80.
[[nodiscard]] bool is_ascii(std::string_view text) noexcept;

/// Full Unicode upper-casing; ASCII texts are mapped without the case library.
[[nodiscard]] std::string upper_text(std::string_view text);

/// The first character of a non-empty text (one byte of a broken sequence).
[[nodiscard]] std::string_view first_char(std::string_view text);

}  // namespace ov
