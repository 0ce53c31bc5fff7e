// Debug-form texts.
#include "base/debug_text.hpp"

#include <cstdio>

namespace ov {

void append_debug_quoted(std::string& out, std::string_view text) {
  // Reserves for the text without any escapes. Every escape grows the string further.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        // Casting to unsigned char keeps bytes of 0x80 and above from comparing as negative. Those
        // bytes therefore fall through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", byte);
          out += buf;
        } else {
          out.push_back(c);
        }
      }
    }
  }
  out.push_back('"');
}

}  // namespace ov
