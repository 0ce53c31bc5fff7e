// Unicode character properties and case mapping on ICU, and UTF-8 scanning.
#include "core/utils/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/panic.hpp"

namespace ov {

namespace {

// Returned by `decode_utf8` for any broken sequence, with `length` left at 1 so callers step past
// one byte.
constexpr char32_t kReplacement = 0xFFFD;

bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0d); }

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// A root-locale case map per thread: ICU's UCaseMap is not safe to share across threads.
UCaseMap* root_case_map() {
  // Opened lazily on each thread's first case mapping and closed by `CaseMapCloser` when that
  // thread ends; failing to open it panics.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* made = ucasemap_open("", 0, &status);
    if (U_FAILURE(status)) panic(std::string("cannot open the case map: ") + u_errorName(status));
    return std::unique_ptr<UCaseMap, CaseMapCloser>(made);
  }();
  return map.get();
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                                 UErrorCode*);

// ICU takes 32-bit lengths and a mapping can triple a text: a longer text is mapped in pieces
// cut at character boundaries.
constexpr size_t kCaseChunk = size_t{1} << 28;

void map_case_piece(std::string& out, std::string_view text, CaseFunction convert) {
  const UCaseMap* map = root_case_map();
  // Fits, since `map_case` hands over pieces of at most `kCaseChunk` bytes.
  const auto length = static_cast<int32_t>(text.size());
  const size_t base = out.size();
  // Most texts keep their length; a longer result is mapped again at its exact size.
  out.resize(base + text.size() + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = convert(map, out.data() + base, static_cast<int32_t>(out.size() - base),
                            text.data(), length, &status);
  // On overflow ICU reports the full length it needs in `written`, so the buffer is resized to
  // exactly that and the whole piece is converted again.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(base + static_cast<size_t>(written));
    status = U_ZERO_ERROR;
    written = convert(map, out.data() + base, written, text.data(), length, &status);
  }
  if (U_FAILURE(status)) panic(std::string("case mapping failed: ") + u_errorName(status));
  // Drops the unused slack, or trims to what the second pass wrote.
  out.resize(base + static_cast<size_t>(written));
}

std::string map_case(std::string_view text, CaseFunction convert) {
  std::string out;
  while (text.size() > kCaseChunk) {
    size_t cut = kCaseChunk;
    // Steps back over at most three continuation bytes so the cut lands on a lead byte. If a
    // three-byte character starts at `kCaseChunk - 1`, `text[kCaseChunk]` is a continuation byte
    // and the cut moves back one, keeping the character whole for the next piece.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
      --cut;
    }
    map_case_piece(out, text.substr(0, cut), convert);
    text.remove_prefix(cut);
  }
  if (!text.empty()) map_case_piece(out, text, convert);
  return out;
}

// Start of the last character of a non-empty text.
size_t last_char_start(std::string_view text) {
  size_t start = text.size() - 1;
  // A character is at most four bytes, so `start` ends between `size - 4` and `size - 1`. For "a"
  // followed by E2 80 83, `start` goes 3, 2, 1, and decoding three bytes from 1 reaches the end,
  // so 1 is returned.
  const size_t floor = text.size() >= 4 ? text.size() - 4 : 0;
  while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  size_t length = 0;
  (void)decode_utf8(text.substr(start), length);
  // A broken sequence decodes byte by byte: the last byte alone is the last character.
  return start + length == text.size() ? start : text.size() - 1;
}

}  // namespace

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  // Decimal digits, letter numbers and other numbers all count.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
  // ASCII white space is tab through carriage return plus the space, answered without ICU.
  if (c < 0x80) return is_ascii_white_space(static_cast<unsigned char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_visible(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // Graphic characters per ICU, less default-ignorable ones such as a zero-width space.
  return u_isgraph(cp) && !u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool is_combining_mark(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  // Spacing marks are not counted: only non-spacing and enclosing marks need a base to stand on.
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

int east_asian_width_columns(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_charType(cp) == U_CONTROL_CHAR) return 0;
  const int width = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
  // Only wide and fullwidth characters take two columns; ambiguous ones take one.
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

std::string to_lower(std::string_view text) { return map_case(text, ucasemap_utf8ToLower); }

std::string to_upper(std::string_view text) { return map_case(text, ucasemap_utf8ToUpper); }

char32_t decode_utf8(std::string_view text, size_t& length) {
  OV_CHECK(!text.empty(), "decode_utf8 of an empty text");
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t available = text.size();
  length = 1;
  const unsigned char lead = p[0];
  if (lead < 0x80) return lead;
  size_t need;
  char32_t c;
  char32_t min;
  // Leads C0, C1 and F5 up are refused outright, since they could only start overlong or
  // out-of-range sequences.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (available < need) return kReplacement;
  for (size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacement;
    // For E2 82 AC, `c` goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Rejects longer overlong forms (E0 80 80 gives 0 below 0x800), code points past U+10FFFF and
  // UTF-16 surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  length = need;
  return c;
}

size_t count_chars(std::string_view text) noexcept {
  size_t count = 0;
  // Counts lead and ASCII bytes, so a stray continuation byte adds nothing.
  for (char b : text) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return count;
}

Result<std::string> collapse_white_space(std::string_view text, InterruptPoll& poll) {
  // The text of an expression of millions of terms runs to hundreds of megabytes: the poll is
  // asked once per piece of it.
  constexpr size_t kPiece = size_t{1} << 16;
  std::string out;
  // Runs only shrink and other characters are copied byte for byte, so the output never outgrows
  // the input.
  out.reserve(text.size());
  bool in_run = false;
  size_t i = 0;
  while (i < text.size()) {
    // A piece of 65536 bytes weighs 1024 steps, a sixty-fourth each as in the polled copies. A
    // character may overrun `piece_end` by up to three bytes. `in_run` persists across pieces, so
    // a run split by a boundary still yields one space.
    OV_TRY(poll.step(kPiece / 64));
    const size_t piece_end = std::min(text.size(), i + kPiece);
    while (i < piece_end) {
      const auto b = static_cast<unsigned char>(text[i]);
      size_t length = 1;
      bool space;
      if (b < 0x80) {
        space = is_ascii_white_space(b);
      } else {
        space = is_white_space(decode_utf8(text.substr(i), length));
      }
      if (space) {
        // Leading and trailing runs become one space each; nothing is trimmed here.
        if (!in_run) out.push_back(' ');
        in_run = true;
      } else {
        out.append(text.data() + i, length);
        in_run = false;
      }
      i += length;
    }
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    size_t length = 0;
    // A broken byte decodes as U+FFFD, which is not white space, so trimming stops there from
    // either end.
    if (!is_white_space(decode_utf8(text, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const size_t start = last_char_start(text);
    size_t length = 0;
    if (!is_white_space(decode_utf8(text.substr(start), length))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace ov
