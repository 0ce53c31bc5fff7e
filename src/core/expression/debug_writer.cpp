// Brackets, separators and indentation of Debug texts.
#include "core/expression/debug_writer.hpp"

#include <charconv>

#include "base/debug_text.hpp"
#include "base/number_text.hpp"

namespace ov {

void DebugWriter::number(double value) { append_debug_number_text(out_, value); }

// Twenty-four bytes hold any uint64_t in decimal, which takes at most twenty digits.
void DebugWriter::unsigned_number(uint64_t value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out_.append(buf, end);
}

void DebugWriter::quoted(std::string_view text) { append_debug_quoted(out_, text); }

void DebugWriter::open(std::string_view opener, char closer, bool spaced) {
  out_ += opener;
  frames_.push_back({closer, spaced});
}

// After the pop, frames_.size() is the opener's depth, so the closing bracket lines up with it. An
// empty frame closes right after its opener, as "[]".
void DebugWriter::close() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (pretty_) {
    if (frame.any) indent(frames_.size());
  } else if (frame.spaced) {
    out_ += ' ';
  }
  out_ += frame.closer;
}

// In pretty form the first element breaks the opener's line. In one-line form only later elements
// get ", " before them.
void DebugWriter::begin_element() {
  Frame& frame = frames_.back();
  if (pretty_) {
    if (!frame.any) out_ += '\n';
    indent(frames_.size());
  } else if (frame.any) {
    out_ += ", ";
  }
  frame.any = true;
}

// Ends the element's line so that the next element or the closer indents from a fresh line.
void DebugWriter::end_element() {
  if (pretty_) out_ += ",\n";
}

void DebugWriter::indent(size_t depth) { out_.append(depth * 4, ' '); }

}  // namespace ov
