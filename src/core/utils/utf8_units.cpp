// Well-formed UTF-8, and long texts measured and copied into code unit arrays with a poll per
// piece.
#include "core/utils/utf8_units.hpp"

#include <algorithm>
#include <cstring>

#include "base/panic.hpp"

namespace ov {

namespace {

// A text of hundreds of megabytes takes a second to read: the poll is stepped per piece,
// weighted by its bytes.
constexpr size_t kPiece = size_t{1} << 16;
constexpr uint64_t kPieceWeight = kPiece / 64;

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether the eight bytes at `p` are all ASCII.
inline bool ascii8(const unsigned char* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & kHighBits) == 0;
}

// The length of the well-formed sequence at `p` (of `left` bytes left), with its code point in
// `c`; 0 when the bytes there are not one.
size_t sequence_at(const unsigned char* p, size_t left, char32_t& c) noexcept {
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  const auto continues = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < left && p[k] >= lo && p[k] <= hi;
  };
  if (b0 < 0xC2) return 0;  // a continuation byte, or an overlong form of two bytes
  if (b0 < 0xE0) {
    if (!continues(1)) return 0;
    c = (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    return 2;
  }
  if (b0 < 0xF0) {
    // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    if (!continues(1, lo, hi) || !continues(2)) return 0;
    c = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return 3;
  }
  if (b0 < 0xF5) {
    // No overlong forms (F0 80..8F) and nothing past U+10FFFF (F4 90..BF).
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (!continues(1, lo, hi) || !continues(2) || !continues(3)) return 0;
    c = (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

template <class Unit>
Status copy_units(std::string_view text, Unit* out, InterruptPoll& poll) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    OV_TRY(poll.step(kPieceWeight));
    // A sequence may run past the piece's end: the next piece starts after it.
    const size_t end = std::min(n, i + kPiece);
    while (i < end) {
      if (end - i >= 8 && ascii8(p + i)) {
        for (size_t k = 0; k < 8; ++k) out[k] = p[i + k];
        out += 8;
        i += 8;
        continue;
      }
      char32_t c = 0;
      const size_t length = sequence_at(p + i, n - i, c);
      OV_CHECK(length != 0, "copy_utf8 of a text that is not UTF-8");
      i += length;
      *out++ = static_cast<Unit>(c);
    }
  }
  return {};
}

}  // namespace

bool is_valid_utf8(std::span<const uint8_t> text) noexcept {
  const unsigned char* const p = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const size_t length = sequence_at(p + i, n - i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

Result<std::optional<Utf8Extent>> measure_utf8(std::string_view text, InterruptPoll& poll) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  Utf8Extent extent;
  size_t i = 0;
  while (i < n) {
    OV_TRY(poll.step(kPieceWeight));
    const size_t end = std::min(n, i + kPiece);
    while (i < end) {
      if (end - i >= 8 && ascii8(p + i)) {
        extent.chars += 8;
        extent.max = std::max<char32_t>(extent.max, 0x7F);
        i += 8;
        continue;
      }
      char32_t c = 0;
      const size_t length = sequence_at(p + i, n - i, c);
      if (length == 0) return std::nullopt;
      ++extent.chars;
      extent.max = std::max<char32_t>(extent.max, length == 1 ? 0x7F : c);
      i += length;
    }
  }
  return extent;
}

Status copy_utf8(std::string_view text, uint8_t* out, InterruptPoll& poll) {
  return copy_units(text, out, poll);
}

Status copy_utf8(std::string_view text, uint16_t* out, InterruptPoll& poll) {
  return copy_units(text, out, poll);
}

Status copy_utf8(std::string_view text, uint32_t* out, InterruptPoll& poll) {
  return copy_units(text, out, poll);
}

}  // namespace ov
