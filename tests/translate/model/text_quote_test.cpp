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
                                         {", LP text at 2:3", "", ""});
  EXPECT_EQ(invalid.kind(), ErrorKind::VariableNameInvalid);
  EXPECT_EQ(invalid.display(), "variable name 'x{U+200B}' invalid: reason, LP text at 2:3");
  const Error rule = with_quoted_name(Error::constraint_name_invalid("is {U+200B}"),
                                      {", MPS text at 1:2", "", ""});
  EXPECT_EQ(rule.kind(), ErrorKind::ConstraintNameInvalid);
  EXPECT_EQ(rule.display(), "constraint name invalid: is {U+200B}, MPS text at 1:2");
  const Error duplicate =
      with_quoted_name(Error::duplicate_constraint_name("c\t1"), {", at", "", ""});
  EXPECT_EQ(duplicate.kind(), ErrorKind::DuplicateConstraintName);
  EXPECT_EQ(duplicate.display(), "duplicate constraint name: c{U+0009}1, at");
  // A visible name gains its place as well; an error of another kind is left as it is.
  EXPECT_EQ(
      with_quoted_name(Error::duplicate_constraint_name("c1"), {", at", "; note", ""}).display(),
      "duplicate constraint name: c1, at; note");
  EXPECT_EQ(with_quoted_name(Error::translation("x\t"), {", at", "", ""}).display(),
            "translation error: x\t");
}

// A name error stands at the character it names: the start rule of constraint names names the
// first one only, the other rules the whole name, placed as its quote is.
TEST(QuotedNameTest, ANameErrorStandsAtTheCharacterItNames) {
  const std::string_view text = "Subject To\n _\u200bc: x >= 1\n";
  const std::string_view name = text.substr(12, 5);
  ASSERT_EQ(name, "_\u200bc");
  const std::string_view line = line_around(text, name.data());
  const auto noted = [&](Error error) {
    const char* at = name_error_place(error, name);
    return with_quoted_name(std::move(error),
                            place_in_line(", LP text at " + text_place(text, at), text, line, at))
        .display();
  };
  EXPECT_EQ(noted(Error::constraint_name_invalid("is " + quoted(name.substr(0, 1)))),
            "constraint name invalid: is _, LP text at 2:2; the line holds '{U+200B}' at 2:3");
  EXPECT_EQ(noted(Error::duplicate_constraint_name(std::string(name))),
            "duplicate constraint name: _{U+200B}c, LP text at 2:3");
  EXPECT_EQ(noted(Error::variable_name_invalid(quoted(name), "reason")),
            "variable name '_{U+200B}c' invalid: reason, LP text at 2:3");
  // A name the start rule lets pass is refused by another rule, whole; a first character that
  // does not show is the one the start rule names.
  const std::string_view inf = "inf\u200b";
  EXPECT_EQ(name_error_place(Error::constraint_name_invalid("is inf{U+200B}"), inf),
            inf.data() + 3);
  const std::string_view hidden_first = "\u200bc";
  EXPECT_EQ(name_error_place(Error::constraint_name_invalid("is {U+200B}"), hidden_first),
            hidden_first.data());
}

// A refusal placed on a line ends with the line's first character that does not show, unless it
// stands at that one and its words show that character's code; a combining mark on a letter
// shows.
TEST(QuotedNameTest, ARefusalNotesTheFirstCharacterOfItsLineThatDoesNotShow) {
  const std::string_view text =
      "a\n \tx\xE2\x80\x8By = 1\r\nb\xCC\x81 \xCC\x81"
      "c\n";
  const std::string_view second = line_around(text, text.data() + 6);
  EXPECT_EQ(second, " \tx\xE2\x80\x8By = 1");
  EXPECT_EQ(line_around(text, text.data() + 1), "a");  // its line feed ends the first line
  const auto noted = [&](std::string_view line, const char* at, std::string words) {
    return place_in_line("", text, line, at).ended(std::move(words));
  };
  struct Case {
    std::string_view line;
    size_t at;  // in the line
    std::string words;
    std::string expected;
  };
  const std::string_view third = line_around(text, text.data() + text.size() - 2);
  const Case cases[] = {
      // Standing elsewhere, a refusal notes it, whatever its words show.
      {second, 3, "x", "x; the line holds '{U+0009}' at 2:2"},
      {second, 3, "{U+0009}", "{U+0009}; the line holds '{U+0009}' at 2:2"},
      // Standing at it, a refusal that shows its code needs no note; one that does not, or that
      // shows another code, notes it.
      {second, 1, "'{U+0009}x'", "'{U+0009}x'"},
      {second, 1, "Multiple objectives", "Multiple objectives; the line holds '{U+0009}' at 2:2"},
      {second, 1, "'{U+200B}'", "'{U+200B}'; the line holds '{U+0009}' at 2:2"},
      {third, 0, "b", "b; the line holds '{U+0301}' at 3:4"},
      {"a", 0, "a", "a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(noted(c.line, c.line.data() + c.at, c.words), c.expected) << c.words;
}

}  // namespace
}  // namespace ov
