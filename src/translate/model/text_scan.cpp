// Line and field scanning shared by the LP and MPS readers.
#include "translate/model/text_scan.hpp"

#include <algorithm>

#include "core/utils/unicode.hpp"

namespace ov {

// Trims ASCII white space first, which needs no decoding; the Unicode trim runs only when a
// non-ASCII byte is left at either end.
std::string_view trim_text(std::string_view text) {
  // Most lines are ASCII at both ends; the Unicode walk is for the rest.
  size_t start = 0;
  while (start < text.size() && is_ascii_space(static_cast<unsigned char>(text[start]))) ++start;
  size_t end = text.size();
  while (end > start && is_ascii_space(static_cast<unsigned char>(text[end - 1]))) --end;
  text = text.substr(start, end - start);
  // Returning early on an empty result keeps `front` and `back` below from reading an empty view.
  if (text.empty()) return text;
  if (static_cast<unsigned char>(text.front()) < 0x80 &&
      static_cast<unsigned char>(text.back()) < 0x80)
    return text;
  // For example, a no-break space before the line's end leaves a non-ASCII last byte, so the text
  // goes through the Unicode trim.
  return trim_white_space(text);
}

void split_fields(std::string_view text, std::vector<std::string_view>& out) {
  out.clear();
  size_t i = 0, start = 0;
  bool in_field = false;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // An ASCII byte is one character; for a lead byte, `decode_utf8` sets `length` to the whole
    // sequence, so `i` always steps over complete characters.
    size_t length = 1;
    bool space;
    if (b < 0x80) {
      space = is_ascii_space(b);
    } else {
      space = is_white_space(decode_utf8(text.substr(i), length));
    }
    if (space) {
      // A field ends at the first white-space character after it, so runs of spaces yield no empty
      // fields. For example, "a  b" gives "a" and "b".
      if (in_field) out.push_back(text.substr(start, i - start));
      in_field = false;
    } else if (!in_field) {
      start = i;
      in_field = true;
    }
    i += length;
  }
  // The last field has no white space after it and is closed here.
  if (in_field) out.push_back(text.substr(start));
}

bool holds_white_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (is_ascii_space(b)) return true;
      ++i;
      continue;
    }
    size_t length = 0;
    // `length` from the decode moves `i` past the whole multibyte sequence.
    if (is_white_space(decode_utf8(text.substr(i), length))) return true;
    i += length;
  }
  return false;
}

bool is_ascii(std::string_view text) noexcept {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string upper_text(std::string_view text) {
  // Non-ASCII text goes to full Unicode upper-casing, whose result may differ in byte length;
  // ASCII text is mapped byte by byte.
  if (!is_ascii(text)) return to_upper(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

std::string text_place(std::string_view text, const char* at) {
  const std::string_view before = text.substr(0, static_cast<size_t>(at - text.data()));
  // When no line feed precedes `at`, `rfind` gives npos, and npos + 1 wraps to 0, the text's
  // start.
  const size_t line_start = before.rfind('\n') + 1;  // 0 when npos
  const size_t number = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const size_t column = count_chars(before.substr(line_start)) + 1;
  return std::to_string(number) + ":" + std::to_string(column);
}

std::string_view line_around(std::string_view text, const char* at) {
  const size_t offset = static_cast<size_t>(at - text.data());
  const size_t start = text.substr(0, offset).rfind('\n') + 1;  // 0 when npos
  // When no line feed follows, npos is clamped to the text's size.
  const size_t end = std::min(text.find('\n', offset), text.size());
  std::string_view line = text.substr(start, end - start);
  // A carriage return is stripped only when a line feed ends the line, as `LineCursor` does. A
  // final "x\r" keeps its '\r'.
  if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view first_char(std::string_view text) {
  size_t length = 0;
  (void)decode_utf8(text, length);
  return text.substr(0, length);
}

}  // namespace ov
