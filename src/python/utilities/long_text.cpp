// Long strs made in pieces: the widest character and the length first, then the characters.
#include "python/utilities/long_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/interrupt.hpp"
#include "python/frame/results.hpp"
#include "serializer/wire_reader.hpp"

namespace ov::py {

namespace {

// Pieces of a megabyte or so, each cut before a character's first byte; a step of the poll
// weighs 64 bytes.
constexpr size_t kPiece = size_t{1} << 20;

size_t piece_end(std::string_view text, size_t at) {
  size_t end = std::min(text.size(), at + kPiece);
  for (int back = 0;
       back < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80;
       ++back)
    --end;
  return end;
}

// Whether every byte is below 0x80, eight at a time.
bool is_ascii(std::string_view text) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080u) == 0;
}

// The characters of valid UTF-8 text into `out`, one code unit of the str's kind each.
template <class Unit>
Unit* decode(std::string_view text, Unit* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned char b = *p;
    uint32_t c;
    if (b < 0x80) {
      c = b;
      p += 1;
    } else if (b < 0xe0) {
      c = (b & 0x1fu) << 6 | (p[1] & 0x3fu);
      p += 2;
    } else if (b < 0xf0) {
      c = (b & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
      p += 3;
    } else {
      c = (b & 0x07u) << 18 | (p[1] & 0x3fu) << 12 | (p[2] & 0x3fu) << 6 | (p[3] & 0x3fu);
      p += 4;
    }
    *out++ = static_cast<Unit>(c);
  }
  return out;
}

}  // namespace

PyResult<PyRef> make_long_str(std::string_view text) {
  if (text.size() <= kPiece) return make_str(text);
  InterruptPoll poll;
  // The characters and the widest of them, told by the first bytes: below 0xc4 a character
  // fits one byte, below 0xf0 two, else four.
  size_t length = 0;
  unsigned char widest = 0;
  for (size_t at = 0; at < text.size();) {
    OV_TRY(as_py_result(poll.step(kPiece / 64)));
    const size_t end = piece_end(text, at);
    const std::string_view piece = text.substr(at, end - at);
    at = end;
    if (is_ascii(piece)) {
      length += piece.size();
      continue;
    }
    if (!is_valid_utf8(ByteView(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())))
      return make_str(text);  // the interpreter's own error
    for (const char ch : piece) {
      const auto b = static_cast<unsigned char>(ch);
      length += (b & 0xc0) != 0x80;
      widest = std::max(widest, b);
    }
  }
  const Py_UCS4 maxchar = widest < 0x80   ? 0x7f
                          : widest < 0xc4 ? 0xff
                          : widest < 0xf0 ? 0xffff
                                          : 0x10ffff;
  PyRef str = PyRef::steal(PyUnicode_New(static_cast<Py_ssize_t>(length), maxchar));
  if (!str) return py_fail_fetched();
  const int kind = PyUnicode_KIND(str.get());
  void* const data = PyUnicode_DATA(str.get());
  size_t written = 0;
  for (size_t at = 0; at < text.size();) {
    OV_TRY(as_py_result(poll.step(kPiece / 64)));
    const size_t end = piece_end(text, at);
    const std::string_view piece = text.substr(at, end - at);
    if (maxchar == 0x7f) {
      std::memcpy(static_cast<Py_UCS1*>(data) + written, piece.data(), piece.size());
      written += piece.size();
    } else if (kind == PyUnicode_1BYTE_KIND) {
      Py_UCS1* const out = static_cast<Py_UCS1*>(data) + written;
      written += static_cast<size_t>(decode(piece, out) - out);
    } else if (kind == PyUnicode_2BYTE_KIND) {
      Py_UCS2* const out = static_cast<Py_UCS2*>(data) + written;
      written += static_cast<size_t>(decode(piece, out) - out);
    } else {
      Py_UCS4* const out = static_cast<Py_UCS4*>(data) + written;
      written += static_cast<size_t>(decode(piece, out) - out);
    }
    at = end;
  }
  return str;
}

}  // namespace ov::py
