// Metadata text: entries joined on lines of at most 80 columns where they fit.
#include "io/metadata_text.hpp"

namespace ov {

void fmt_metadata(std::string& out, std::span<const std::pair<std::string, std::string>> entries) {
  out += '{';
  size_t width = 1;  // the opening brace; the closing one is not counted
  bool first = true;
  std::string entry;
  for (const auto& [key, value] : entries) {
    entry.assign("'").append(key).append("': '").append(value).append("'");
    if (!first) width += 2;
    if (width + entry.size() > 80) {
      out += first ? "\n  " : ",\n  ";
      width = 2;
    } else if (!first) {
      out += ", ";
    }
    out += entry;
    width += entry.size();
    first = false;
  }
  out += '}';
}

}  // namespace ov
