// Debug-form texts: string literals quoted and escaped.
#pragma once

#include <string>
#include <string_view>

namespace ov {

/// Appends `text` in double quotes, escaped like a string literal: \" \\ \n \r \t \0 and
/// other control characters as \u{hex}. Other characters, non-ASCII included, stay as they are.
void append_debug_quoted(std::string& out, std::string_view text);

inline std::string debug_quoted(std::string_view text) {
  std::string out;
  append_debug_quoted(out, text);
  return out;
}

}  // namespace ov
