// Tests of the constraint name rules.
#include "core/model/constraint_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

// One table row: the name handed to validate_constraint_name and, when refused, the whole text
// display() must give, prefix included.
struct NameCase {
  std::string name;
  const char* message;  // null: accepted
};

// Each NameCase in the Rules list below becomes its own test instance through GetParam.
class ConstraintNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConstraintNameTable, AcceptsOrRefusesWithText) {
  const NameCase& c = GetParam();
  const Status status = validate_constraint_name(c.name);
  if (c.message == nullptr) {
    // The streamed text is only built when the expectation fails, so error() is read only from a
    // refused status.
    EXPECT_TRUE(status.has_value()) << status.error().display();
    return;
  }
  // ASSERT rather than EXPECT because the lines after it read error(), which needs a refused
  // status.
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), ErrorKind::ConstraintNameInvalid);
  EXPECT_EQ(status.error().display(), c.message);
}

// The rows show the rules. An empty name is refused. The first character must be alphabetic, and
// non-ASCII letters count. Names starting with inf or nan in any letter case are refused, while
// shorter starts such as in, na and i pass. The alphabetic refusal quotes only the first
// character, and the inf/nan refusal quotes the whole name.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConstraintNameTable,
    ::testing::Values(
        NameCase{"x", nullptr}, NameCase{"\xc3\x84rger", nullptr},  // Ärger
        NameCase{"c1", nullptr}, NameCase{"in", nullptr}, NameCase{"na", nullptr},
        NameCase{"i", nullptr}, NameCase{"\xce\xbb_1", nullptr},  // λ_1
        NameCase{"x 1-*", nullptr},  // only the first character is examined
        NameCase{"", "constraint name invalid: constraint names cannot be empty strings"},
        NameCase{"1x",
                 "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is 1"},
        NameCase{"_x",
                 "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is _"},
        NameCase{"\xe2\x82\xac"
                 "1",  // €1: a non-ASCII character that is not alphabetic
                 "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is \xe2\x82\xac"},
        NameCase{"inf",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is inf"},
        NameCase{"Infinity",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is Infinity"},
        NameCase{"Infeasible",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is Infeasible"},
        NameCase{"INF2",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is INF2"},
        NameCase{"nanny",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is nanny"},
        NameCase{"NAN_1",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is NAN_1"},
        // What does not show stands as its code.
        NameCase{"\u200bx",
                 "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is {U+200B}"},
        NameCase{"\u0301x",
                 "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is {U+0301}"},
        NameCase{"nan\u0085",
                 "constraint name invalid: constraint names cannot start with one of 'inf, "
                 "nan', is nan{U+0085}"}));

// Giving no name at all passes, unlike the empty string, which the table refuses.
TEST(ConstraintNameTest, NoNameIsAccepted) {
  EXPECT_TRUE(validate_constraint_name(std::nullopt).has_value());
}

}  // namespace
}  // namespace ov
