// Parsing and checking the arguments of a printed solution table.
#include "io/print_options.hpp"

#include <string>

namespace ov {

namespace {

// Builds "Invalid spec '{text}'. Expected one of {expected}." and returns it as a value fault on
// `parameter`; `expected` is inserted as given, quotes and all.
[[gnu::cold]] std::unexpected<BuildError> invalid_spec(std::string_view parameter,
                                                       std::string_view text,
                                                       std::string_view expected) {
  std::string message = "Invalid spec '";
  message += text;
  message += "'. Expected one of ";
  message += expected;
  message += '.';
  return value_fault(parameter, std::move(message));
}

// The value is appended in decimal right after the text: 3 gives "...actual value: 3".
[[gnu::cold]] std::unexpected<BuildError> too_small(std::string_view parameter,
                                                    std::string_view text, uint64_t value) {
  return value_fault(parameter, std::string(text) + std::to_string(value));
}

}  // namespace

// Matching is exact and case-sensitive: "Row" or "row " is refused.
BuildResult<TableLayout> parse_table_layout(std::string_view text) {
  if (text == "row") return TableLayout::Row;
  if (text == "column") return TableLayout::Column;
  return invalid_spec("layout", text, "'row', 'column'");
}

BuildResult<ShowMetadata> parse_show_metadata(std::string_view text) {
  if (text == "before") return ShowMetadata::Before;
  if (text == "after") return ShowMetadata::After;
  if (text == "hide") return ShowMetadata::Hide;
  return invalid_spec("show_metadata", text, "'before', 'after', 'hide'");
}

// The checks run in a fixed order and the first failure is returned, so max_line_len 3 together
// with max_col_len 0 reports only max_line_len.
BuildResult<void> check_print_limits(const PrintOptions& o) {
  // The first text's closing backtick really stands after "needs".
  if (o.max_line_len < 5)
    return too_small("max_line_len",
                     "`max_line_len needs` to be at least 5; actual value: ", o.max_line_len);
  // For unsigned limits, zero is the only value below 1, so the message can carry a literal 0.
  if (o.max_col_len == 0)
    return too_small("max_col_len", "`max_col_len` needs to be at least 1; actual value: ", 0);
  if (o.max_lines == 0)
    return too_small("max_lines", "`max_lines` needs to be at least 1; actual value: ", 0);
  if (o.max_var_name_len == 0)
    return too_small("max_var_name_len",
                     "`max_var_name_len` needs to be at least 1; actual value: ", 0);
  return {};
}

}  // namespace ov
