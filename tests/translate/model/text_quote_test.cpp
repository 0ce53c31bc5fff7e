// Tests of how the readers quote a name of their text in the core's name errors, and note what a
// refused line holds that does not show.
#include "translate/model/text_quote.hpp"

#include <gtest/gtest.h>

#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

TEST(QuotedNameTest, NameErrorsKeepTheirKindAndQuoteTheName) {
  // The name rules quote the name themselves; the reader adds the place.
  const Error invalid = with_quoted_name(Error::variable_name_invalid("x{U+200B}", "reason"),
                                         {", LP text at 2:3", ""});
  EXPECT_EQ(invalid.kind(), ErrorKind::VariableNameInvalid);
  EXPECT_EQ(invalid.display(), "variable name 'x{U+200B}' invalid: reason, LP text at 2:3");
  const Error rule =
      with_quoted_name(Error::constraint_name_invalid("is {U+200B}"), {", MPS text at 1:2", ""});
  EXPECT_EQ(rule.kind(), ErrorKind::ConstraintNameInvalid);
  EXPECT_EQ(rule.display(), "constraint name invalid: is {U+200B}, MPS text at 1:2");
  const Error duplicate = with_quoted_name(Error::duplicate_constraint_name("c\t1"), {", at", ""});
  EXPECT_EQ(duplicate.kind(), ErrorKind::DuplicateConstraintName);
  EXPECT_EQ(duplicate.display(), "duplicate constraint name: c{U+0009}1, at");
  // A visible name gains its place as well; an error of another kind is left as it is.
  EXPECT_EQ(with_quoted_name(Error::duplicate_constraint_name("c1"), {", at", "; note"}).display(),
            "duplicate constraint name: c1, at; note");
  EXPECT_EQ(with_quoted_name(Error::translation("x\t"), {", at", ""}).display(),
            "translation error: x\t");
}

// A refusal placed on a line ends with the line's first character that does not show, unless
// it is placed at that one or the line holds none; a combining mark on a letter shows.
TEST(QuotedNameTest, ARefusalNotesTheFirstCharacterOfItsLineThatDoesNotShow) {
  const std::string_view text =
      "a\n \tx\xE2\x80\x8By = 1\r\nb\xCC\x81 \xCC\x81"
      "c\n";
  const std::string_view second = line_around(text, text.data() + 6);
  EXPECT_EQ(second, " \tx\xE2\x80\x8By = 1");
  EXPECT_EQ(line_around(text, text.data() + 1), "a");  // its line feed ends the first line
  EXPECT_EQ(hidden_in_line(text, second, second.data() + 3), "; the line holds '{U+0009}' at 2:2");
  EXPECT_EQ(hidden_in_line(text, second, second.data() + 1), "");
  const std::string_view third = line_around(text, text.data() + text.size() - 2);
  EXPECT_EQ(hidden_in_line(text, third, third.data()), "; the line holds '{U+0301}' at 3:4");
  EXPECT_EQ(hidden_in_line(text, "a", text.data()), "");
}

}  // namespace
}  // namespace ov
