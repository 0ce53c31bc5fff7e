// Tests of the printed table's argument texts and limits.
#include "io/print_options.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Takes the message from the ValueFault alternative of the error. If the error holds another
// alternative, std::get throws and the test fails.
std::string message_of(const BuildError& error) { return std::get<ValueFault>(error).message; }

// Parsing is case sensitive, so "Row" is rejected. The message lists every accepted spelling, and
// even empty input names the parameter show_metadata.
TEST(PrintOptionsTest, LayoutAndMetadataTexts) {
  EXPECT_EQ(*parse_table_layout("row"), TableLayout::Row);
  EXPECT_EQ(*parse_table_layout("column"), TableLayout::Column);
  EXPECT_EQ(message_of(parse_table_layout("Row").error()),
            "Invalid spec 'Row'. Expected one of 'row', 'column'.");
  EXPECT_EQ(*parse_show_metadata("hide"), ShowMetadata::Hide);
  EXPECT_EQ(message_of(parse_show_metadata("later").error()),
            "Invalid spec 'later'. Expected one of 'before', 'after', 'hide'.");
  EXPECT_EQ(std::get<ValueFault>(parse_show_metadata("").error()).parameter, "show_metadata");
}

// check_print_limits reports only the first limit broken, in field order. Each case sets the
// earlier fields to their minimum so that the next field fails.
TEST(PrintOptionsTest, LimitsInOrder) {
  struct Case {
    PrintOptions options;
    const char* message;
  };
  const Case cases[] = {
      {{TableLayout::Row, 4, 0, 0, 0, ShowMetadata::After},
       "`max_line_len needs` to be at least 5; actual value: 4"},
      {{TableLayout::Row, 5, 0, 0, 0, ShowMetadata::After},
       "`max_col_len` needs to be at least 1; actual value: 0"},
      {{TableLayout::Row, 5, 1, 0, 0, ShowMetadata::After},
       "`max_lines` needs to be at least 1; actual value: 0"},
      {{TableLayout::Row, 5, 1, 1, 0, ShowMetadata::After},
       "`max_var_name_len` needs to be at least 1; actual value: 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(check_print_limits(c.options).error()), c.message);
  // The minimum accepted values are 5 for the line length and 1 for every other limit.
  EXPECT_TRUE(check_print_limits({TableLayout::Row, 5, 1, 1, 1, ShowMetadata::After}));
}

}  // namespace
}  // namespace ov
