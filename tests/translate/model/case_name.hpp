// Printable names of table cases: a case's text on one line, for test listings.
#pragma once

#include <ostream>
#include <string_view>

namespace ov::translate_testing {

/// Writes `text` with control characters escaped, so a listing line stays one line.
inline void print_escaped(std::string_view text, std::ostream* os) {
  for (const char c : text) {
    if (c == '\n') {
      *os << "\\n";
    } else if (c == '\r') {
      *os << "\\r";
    } else if (c == '\t') {
      *os << "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      *os << "\\x"
          << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    } else {
      *os << c;
    }
  }
}

}  // namespace ov::translate_testing
