// Tests of how the readers quote a name of their text in the core's name errors.
#include "translate/model/text_quote.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(QuotedNameTest, NameErrorsKeepTheirKindAndQuoteTheName) {
  // The name rules quote the name themselves; the reader adds the place.
  const Error invalid =
      with_quoted_name(Error::variable_name_invalid("x{U+200B}", "reason"), ", LP text at 2:3");
  EXPECT_EQ(invalid.kind(), ErrorKind::VariableNameInvalid);
  EXPECT_EQ(invalid.display(), "variable name 'x{U+200B}' invalid: reason, LP text at 2:3");
  const Error rule =
      with_quoted_name(Error::constraint_name_invalid("is {U+200B}"), ", MPS text at 1:2");
  EXPECT_EQ(rule.kind(), ErrorKind::ConstraintNameInvalid);
  EXPECT_EQ(rule.display(), "constraint name invalid: is {U+200B}, MPS text at 1:2");
  const Error duplicate = with_quoted_name(Error::duplicate_constraint_name("c\t1"), ", at");
  EXPECT_EQ(duplicate.kind(), ErrorKind::DuplicateConstraintName);
  EXPECT_EQ(duplicate.display(), "duplicate constraint name: c{U+0009}1, at");
  // A visible name gains its place as well; an error of another kind is left as it is.
  EXPECT_EQ(with_quoted_name(Error::duplicate_constraint_name("c1"), ", at").display(),
            "duplicate constraint name: c1, at");
  EXPECT_EQ(with_quoted_name(Error::translation("x\t"), ", at").display(),
            "translation error: x\t");
}

}  // namespace
}  // namespace ov
