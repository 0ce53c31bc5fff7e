// Tests of how the readers' refusals quote text: characters that do not show by their codes.
#include "translate/model/text_quote.hpp"

#include <gtest/gtest.h>

#include <string>

#include "case_name.hpp"

namespace ov {
namespace {

struct QuoteCase {
  const char* text;
  const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { translate_testing::print_escaped(c.text, os); }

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

TEST(TextQuoteTest, CharacterCodes) {
  EXPECT_EQ(character_code("\t"), "U+0009");
  EXPECT_EQ(character_code("\u200bx"), "U+200B");
  EXPECT_EQ(character_code("\U0001f600"), "U+1F600");
  EXPECT_EQ(character_code("\xff"), "U+FFFD");
}

TEST(TextQuoteTest, NameErrorsKeepTheirKindAndQuoteTheName) {
  const Error invalid = with_quoted_name(Error::variable_name_invalid("x\u200b", "reason"),
                                         "x\u200b", ", LP text at 2:3");
  EXPECT_EQ(invalid.kind(), ErrorKind::VariableNameInvalid);
  EXPECT_EQ(invalid.display(), "variable name 'x{U+200B}' invalid: reason, LP text at 2:3");
  const Error duplicate =
      with_quoted_name(Error::duplicate_constraint_name("c\t1"), "c\t1", ", at");
  EXPECT_EQ(duplicate.kind(), ErrorKind::DuplicateConstraintName);
  EXPECT_EQ(duplicate.display(), "duplicate constraint name: c{U+0009}1, at");
  // A visible name, or an error of another kind, is left as it is.
  EXPECT_EQ(with_quoted_name(Error::duplicate_constraint_name("c1"), "c1", ", at").display(),
            "duplicate constraint name: c1");
  EXPECT_EQ(with_quoted_name(Error::translation("x\t"), "x\t", ", at").display(),
            "translation error: x\t");
}

}  // namespace
}  // namespace ov
