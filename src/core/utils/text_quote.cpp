// How refusals quote the text they name.
#include "core/utils/text_quote.hpp"

#include <cstdio>

#include "core/utils/unicode.hpp"

namespace ov {
namespace {

// Whether the character at the start of `text` shows, given whether the one before it gives a
// combining mark something to stand on; sets `length` to its bytes.
bool shows(std::string_view text, bool carried, size_t& length) {
  const auto b = static_cast<unsigned char>(text.front());
  if (b < 0x80) {
    length = 1;
    return b >= 0x20 && b < 0x7f;
  }
  const char32_t c = decode_utf8(text, length);
  if (length == 1) return false;  // broken UTF-8
  if (!is_visible(c)) return false;
  return carried || !is_combining_mark(c);
}

}  // namespace

const char* first_hidden(std::string_view text) {
  bool carried = false;  // a character that shows, other than the space, stands before
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    if (!shows(text.substr(i), carried, length)) return text.data() + i;
    carried = text[i] != ' ';
    i += length;
  }
  return nullptr;
}

std::string character_code(std::string_view text) {
  size_t length = 0;
  const auto b = static_cast<unsigned char>(text.front());
  char32_t c = decode_utf8(text, length);
  if (length == 1 && b >= 0x80) c = 0xFFFD;
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

std::string quoted(std::string_view text) {
  const char* hidden = first_hidden(text);
  if (hidden == nullptr) return std::string(text);
  std::string out(text.substr(0, static_cast<size_t>(hidden - text.data())));
  bool carried = !out.empty() && out.back() != ' ';
  for (size_t i = out.size(); i < text.size();) {
    size_t length = 0;
    if (shows(text.substr(i), carried, length)) {
      out.append(text.substr(i, length));
      carried = text[i] != ' ';
    } else {
      out += '{';
      out += character_code(text.substr(i));
      out += '}';
      carried = false;
    }
    i += length;
  }
  return out;
}

std::string shown_text(std::string_view text) {
  std::string out;
  bool carried = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    if (shows(text.substr(i), carried, length)) {
      out.append(text.substr(i, length));
      carried = text[i] != ' ';
    } else {
      if (is_white_space(decode_utf8(text.substr(i), length))) out.append(text.substr(i, length));
      carried = false;
    }
    i += length;
  }
  return out;
}

}  // namespace ov
