// Tests of the Unicode properties, case mapping and UTF-8 scanning.
#include "core/utils/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

// The three properties are checked separately and are not exclusive. U+2167 counts as both
// alphabetic and numeric, and ½ counts as numeric without being a digit.
TEST(UnicodeTest, Properties) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, white_space;
  };
  // The white-space rows include the no-break, ogham, em and ideographic spaces and the line
  // separator. U+200B and U+FEFF also do not show, yet they are not white space.
  const Case cases[] = {
      {U'a', true, false, false},       {U'Z', true, false, false},
      {U'\u00e9', true, false, false},                                    // é
      {U'\u03a9', true, false, false},                                    // Ω
      {U'\u4e2d', true, false, false},                                    // 中
      {U'7', false, true, false},       {U'\u0663', false, true, false},  // Arabic-Indic three
      {U'\u2167', true, true, false},   // Roman numeral eight: Nl and Alphabetic
      {U'\u00bd', false, true, false},  // ½: No
      {U'_', false, false, false},      {U'$', false, false, false},
      {U' ', false, false, true},       {U'\t', false, false, true},
      {U'\n', false, false, true},      {U'\v', false, false, true},
      {U'\f', false, false, true},      {U'\r', false, false, true},
      {U'\u0085', false, false, true},  {U'\u00a0', false, false, true},
      {U'\u1680', false, false, true},  {U'\u2003', false, false, true},
      {U'\u2028', false, false, true},  {U'\u202f', false, false, true},
      {U'\u3000', false, false, true},  {U'\u200b', false, false, false},  // zero width space
      {U'\ufeff', false, false, false},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the code point as an unsigned number, since a char32_t does not
    // print as text.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_white_space(c.c), c.white_space);
  }
}

TEST(UnicodeTest, Visible) {
  for (const char32_t c : {U'a', U'/', U'~', U'\u00e9', U'\u4e2d', U'\u20ac', U'\U0001f600'}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_visible(c));
  }
  // Controls, spaces, format characters, fillers and code points that are no characters.
  for (const char32_t c : {U'\t', U'\r', U' ', U'\u0000', U'\u007f', U'\u0085', U'\u00a0',
                           U'\u00ad', U'\u200b', U'\u2028', U'\u3000', U'\u3164', U'\ufeff',
                           U'\U000e0001', char32_t{0xd800}, char32_t{0x0378}}) {
    // The raw values 0xD800 and 0x0378 are the entries given as code points that are no
    // characters. Like the controls and spaces, they must not count as visible.
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_FALSE(is_visible(c));
  }
}

TEST(UnicodeTest, CombiningMarks) {
  // U+0903 is a spacing mark and U+200B a format character, so neither counts as combining, even
  // though U+200B does not show.
  for (const char32_t c : {U'\u0301', U'\u20dd', U'\u0e31'}) EXPECT_TRUE(is_combining_mark(c));
  // A spacing mark shows by itself.
  for (const char32_t c : {U'a', U'\u00e9', U'\u0903', U'\u200b'})
    EXPECT_FALSE(is_combining_mark(c));
}

// Wide and fullwidth characters take two columns, and halfwidth and ordinary ones take one.
// Controls such as a newline and DEL take none.
TEST(UnicodeTest, EastAsianWidthColumns) {
  EXPECT_EQ(east_asian_width_columns(U'a'), 1);
  EXPECT_EQ(east_asian_width_columns(U'\u00e9'), 1);
  EXPECT_EQ(east_asian_width_columns(U'\u4e2d'), 2);  // Wide
  EXPECT_EQ(east_asian_width_columns(U'\uff21'), 2);  // Fullwidth A
  EXPECT_EQ(east_asian_width_columns(U'\uff61'), 1);  // Halfwidth
  EXPECT_EQ(east_asian_width_columns(U'\n'), 0);
  EXPECT_EQ(east_asian_width_columns(U'\u007f'), 0);
}

// Mapping works on whole strings, so the result may change length: ß becomes SS, İ lowers to i
// plus a combining dot, ΐ upper-cases to three code points, and the fi ligature becomes FI.
// Capital sigma lowers to ς at the end of a word and to σ before a letter.
TEST(UnicodeTest, CaseMapping) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Infeasible", "infeasible", "INFEASIBLE"},
      {"x_1 + Y", "x_1 + y", "X_1 + Y"},
      {"Stra\u00dfe", "stra\u00dfe", "STRASSE"},  // ß upper-cases to SS
      {"\u0130", "i\u0307", "\u0130"},            // İ lower-cases to two
      // final sigma
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", "\u039f\u0394\u039f\u03a3"},
      {"\u03a3a", "\u03c3a", "\u03a3A"},
      {"\u0390", "\u0390", "\u0399\u0308\u0301"},  // ΐ grows to three characters
      {"\ufb01x", "\ufb01x", "FIX"},               // ligature fi
      {"subject to", "subject to", "SUBJECT TO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_lower(c.text), c.lower);
    EXPECT_EQ(to_upper(c.text), c.upper);
  }
}

// Each ΐ is two bytes of UTF-8 and upper-cases to three two-byte code points. That makes six bytes
// per character, so 1000 of them give 6000 bytes.
TEST(UnicodeTest, CaseMappingOfLongText) {
  const std::string text(100000, 'a');
  EXPECT_EQ(to_upper(text), std::string(100000, 'A'));
  std::string greek;
  for (int i = 0; i < 1000; ++i) greek += "\u0390";
  EXPECT_EQ(to_upper(greek).size(), 6000u);
}

// Every malformed sequence decodes to U+FFFD and consumes exactly one byte, so a scan goes on at
// the next byte. A NUL byte is a real character of length one.
TEST(UnicodeTest, DecodeUtf8) {
  struct Case {
    std::string text;
    char32_t c;
    size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\u00e9x", U'\u00e9', 2},
      {"\u4e2d", U'\u4e2d', 3},
      {"\U0001F600", U'\U0001F600', 4},
      {"\x80", 0xFFFD, 1},              // stray continuation byte
      {"\xc3", 0xFFFD, 1},              // truncated
      {"\xc3(", 0xFFFD, 1},             // bad continuation
      {"\xc0\x80", 0xFFFD, 1},          // overlong NUL
      {"\xe0\x80\x80", 0xFFFD, 1},      // overlong
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xff", 0xFFFD, 1},
      {std::string("\0", 1), U'\0', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // length starts at 99, so each case shows that the decoder always sets it.
    size_t length = 99;
    EXPECT_EQ(decode_utf8(c.text, length), c.c);
    EXPECT_EQ(length, c.length);
  }
}

TEST(UnicodeTest, CountChars) {
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("abc"), 3u);
  // Code points are counted, not bytes: 1 + 2 + 3 + 4 = 10 bytes give 4.
  EXPECT_EQ(count_chars("x\u00e9\u4e2d\U0001F600"), 4u);
}

// Each run of ASCII or Unicode white space becomes one ASCII space. Runs at either end are kept as
// one space, not removed, so "  a\t\n b  " gives " a b ".
TEST(UnicodeTest, CollapseWhiteSpace) {
  struct Case {
    const char* text;
    const char* collapsed;
  };
  const Case cases[] = {
      {"", ""},
      {"x", "x"},
      {"2 x y +  - 3 x + 4", "2 x y + - 3 x + 4"},
      {"  a\t\n b  ", " a b "},
      {"a\u00a0\u2003 b", "a b"},
      {"a\u3000\u3000", "a "},
      {"\u00e9\u4e2d  \u00e9", "\u00e9\u4e2d \u00e9"},
      {"a\u200bb", "a\u200bb"},  // zero width space is not white space
      {"a\xff  b", "a\xff b"},   // invalid bytes are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InterruptPoll poll;
    // A fresh poll is relied on not to stop, so value() is read directly.
    EXPECT_EQ(collapse_white_space(c.text, poll).value(), c.collapsed);
  }
}

// Only the ends are trimmed; inner runs such as the two spaces in "NAME  x" stay. A lone 0xA0 byte
// is not the two-byte UTF-8 form of U+00A0, so it is kept.
TEST(UnicodeTest, TrimWhiteSpace) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  NAME  x \r", "NAME  x"},
      {"\u3000\u00a0ROWS\u2003", "ROWS"},
      {"\u00e9", "\u00e9"},
      {"a\xa0", "a\xa0"},  // a lone continuation byte is no white space
      {"\u4e2d ", "\u4e2d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace ov
