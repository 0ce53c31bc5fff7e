// Tests of how refusals quote text: characters that do not show by their codes.
#include "core/utils/text_quote.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ov {
namespace {

struct QuoteCase {
  const char* text;
  const char* quoted;
};

// The quoted form names a case on one line, whatever its text holds.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.quoted; }

class TextQuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(TextQuoteTest, ShowsWhatDoesNotShowByItsCode) {
  const std::string_view text = GetParam().text;
  EXPECT_EQ(quoted(text), GetParam().quoted);
  // The first character quoted by its code is the one `first_hidden` finds.
  const char* hidden = first_hidden(text);
  if (quoted(text) == text) {
    EXPECT_EQ(hidden, nullptr);
  } else {
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(quoted(text).substr(0, static_cast<size_t>(hidden - text.data()) + 3),
              std::string(text.substr(0, static_cast<size_t>(hidden - text.data()))) + "{U+");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextQuoteTest,
    testing::Values(
        // Visible text stands as it is, spaces and marks on a letter included.
        QuoteCase{"", ""}, QuoteCase{"x <= 4", "x <= 4"},
        QuoteCase{"\u00e9t\u00e9 \u4e2d \u20ac", "\u00e9t\u00e9 \u4e2d \u20ac"},
        QuoteCase{"e\u0301te\u0301", "e\u0301te\u0301"},
        QuoteCase{"\u2018x\u2019", "\u2018x\u2019"},
        // Controls, format characters, separators other than the space, byte-order marks.
        QuoteCase{"a\tb", "a{U+0009}b"}, QuoteCase{"1\x1b", "1{U+001B}"},
        QuoteCase{"\x7f", "{U+007F}"}, QuoteCase{"x\u200b", "x{U+200B}"},
        QuoteCase{"\xEF\xBB\xBFNAME", "{U+FEFF}NAME"}, QuoteCase{"a\u00a0b", "a{U+00A0}b"},
        QuoteCase{"a\u3000b\u2028", "a{U+3000}b{U+2028}"}, QuoteCase{"\u00ad1", "{U+00AD}1"},
        QuoteCase{"x\U000e0001", "x{U+E0001}"},
        // A byte of broken UTF-8 reads as U+FFFD; a U+FFFD written out shows.
        QuoteCase{"a\xff", "a{U+FFFD}"}, QuoteCase{"\xc3(", "{U+FFFD}("},
        QuoteCase{"\xef\xbf\xbd", "\xef\xbf\xbd"},
        // A combining mark on nothing: at the start, after a space or a hidden character.
        QuoteCase{"\u0301x", "{U+0301}x"}, QuoteCase{"x \u0301", "x {U+0301}"},
        QuoteCase{"\t\u0301", "{U+0009}{U+0301}"}, QuoteCase{"\u20dd", "{U+20DD}"}));

// What shows of a text: characters that do not show are left out, white space is kept.
TEST(TextQuoteTest, ShownTextKeepsWhatShowsAndWhiteSpace) {
  EXPECT_EQ(shown_text("\u200bSubject\u00adTo"), "SubjectTo");
  EXPECT_EQ(shown_text("Subject\u00a0\u2060To\t"), "Subject\u00a0To\t");
  EXPECT_EQ(shown_text("C\x07O\xffST\xEF\xBB\xBF"), "COST");
  // A mark on a letter shows; one on nothing, or on what is left out, does not.
  EXPECT_EQ(shown_text("e\u0301 \u0301x\u200b\u0301"), "e\u0301 x");
  EXPECT_EQ(shown_text("x <= 4"), "x <= 4");
}

TEST(TextQuoteTest, CharacterCodes) {
  EXPECT_EQ(character_code("\t"), "U+0009");
  EXPECT_EQ(character_code("\u200bx"), "U+200B");
  EXPECT_EQ(character_code("\U0001f600"), "U+1F600");
  EXPECT_EQ(character_code("\xff"), "U+FFFD");
}

}  // namespace
}  // namespace ov
