// Tests of the column and row layouts of solution tables and their summary block.
#include "io/solution_table.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ov {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Binary x = [0, 1], y = [1, 1], z = [0, 0], counts [1, 2], nothing else.
Solution xyz() {
  Solution s;
  EXPECT_TRUE(s.add_binary_column("x", std::vector<double>{0, 1}, {}));
  EXPECT_TRUE(s.add_binary_column("y", std::vector<double>{1, 1}, {}));
  EXPECT_TRUE(s.add_binary_column("z", std::vector<double>{0, 0}, {}));
  s.counts = {1, 2};
  return s;
}

// Binary columns named by `names` (one sample, value 1, count 1).
Solution binary_columns(const std::vector<std::string>& names) {
  Solution s;
  for (const auto& name : names) EXPECT_TRUE(s.add_binary_column(name, std::vector<double>{1}, {}));
  s.counts = {1};
  return s;
}

// One-character names taken in order from the 52-letter alphabet, lower case first.
std::vector<std::string> letters(size_t count) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.emplace_back(1, alphabet[i]);
  return names;
}

// Formats the column layout directly, whatever options.layout says; row_text below forces the Row
// layout instead.
std::string column_text(const Solution& s, PrintOptions options) {
  std::string out;
  EXPECT_TRUE(fmt_column_table(out, s, options));
  return out;
}

std::string row_text(const Solution& s, PrintOptions options) {
  options.layout = TableLayout::Row;
  std::string out;
  EXPECT_TRUE(fmt_row_table(out, s, options));
  return out;
}

// Goes through fmt_text with display options, which must pick the column layout.
std::string display_text(const Solution& s) {
  std::string out;
  EXPECT_TRUE(fmt_text(out, s, PyFmtOpts::display()));
  return out;
}

// Default PrintOptions with only the metadata placement and the line length changed.
PrintOptions with(ShowMetadata show, uint64_t max_line_len = 80) {
  PrintOptions options;
  options.show_metadata = show;
  options.max_line_len = max_line_len;
  return options;
}

// The separator rule is made of "─" characters, three bytes each in UTF-8. Widths below are
// therefore character counts.
std::string rule(size_t width) {
  std::string out;
  for (size_t i = 0; i < width; ++i) out += "─";
  return out;
}

// An empty solution still prints all three counts after a blank line. Unique samples is the row
// count and total variables is the column count.
TEST(SolutionSummaryTest, CountsAndTiming) {
  Solution s;
  std::string out;
  append_solution_summary_text(out, s);
  EXPECT_EQ(out, "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0");

  s = xyz();
  // The maximum count plus 3 saturates the total at 2^64 - 1.
  s.counts = {std::numeric_limits<uint64_t>::max(), 3};  // the total stops at 2^64 - 1
  s.timing = Timing{};
  s.timing->total = 0.5;
  // The timing block appears only once timing is set. Under the "Timing:" heading, only Total is
  // listed for these timings, with an "s" suffix.
  s.timing->timings["solve"] = {1.0};
  out.clear();
  append_solution_summary_text(out, s);
  EXPECT_EQ(out,
            "\n\nTotal samples: 18446744073709551615\nUnique samples: 2\nTotal variables: 3"
            "\n\nTiming:\nTotal: 0.5s");

  s.counts = {2, 3};

  // A -0.0 total prints as -0s. Once a qpu entry exists a QPU line follows, and an empty qpu list
  // prints as -0s.
  s.timing->total = -0.0;
  s.timing->timings["qpu"] = {};
  out.clear();
  append_solution_summary_text(out, s);
  EXPECT_EQ(out,
            "\n\nTotal samples: 5\nUnique samples: 2\nTotal variables: 3"
            "\n\nTiming:\nTotal: -0s\nQPU: -0s");

  s.timing->total = 2.0;
  // The QPU line sums its list: 0.25 + 0.5 = 0.75s.
  s.timing->timings["qpu"] = {0.25, 0.5};
  out.clear();
  append_solution_summary_text(out, s);
  EXPECT_TRUE(out.ends_with("\nTotal: 2s\nQPU: 0.75s")) << out;
}

// A named table case: solution, options and the exact expected text, with the name reported on
// failure.
struct TableCase {
  const char* name;
  Solution solution;
  PrintOptions options;
  std::string text;
};

// By default, metadata follows a "│" separator, unknown metadata prints "?", and rows are ordered
// by count, so the count-2 row comes first. Names are cut to five characters, real columns are at
// least four wide, and only ten of eleven samples are shown before "...".
TEST(ColumnTableTest, WorkedTexts) {
  Solution named;
  EXPECT_TRUE(named.add_binary_column("long_name", std::vector<double>{1}, {}));
  named.add_real_column("x", std::vector<double>{2.5});
  named.counts = {1};

  Solution eleven;
  EXPECT_TRUE(eleven.add_binary_column("b", std::vector<double>(11, 1.0), {}));
  eleven.counts = std::vector<uint64_t>(11, 1);

  Solution empty_columns;
  EXPECT_TRUE(empty_columns.add_binary_column("a", std::vector<double>{}, {}));

  Solution reals;  // a binary and three reals, widths 1, 4, 4, 4
  EXPECT_TRUE(reals.add_binary_column("a", std::vector<double>{1}, {}));
  for (const char* name : {"p", "q", "s"}) reals.add_real_column(name, std::vector<double>{0.5});
  reals.counts = {1};

  // Ordered with infeasible rows last and the rest by raw energy ascending (-inf, -0.0, 1234.5),
  // since every objective is NaN. The n column widens to fit 1.23456e5, and feasibility prints as
  // t or f.
  Solution numbers;  // every special float in a real column and in the metadata
  numbers.add_real_column("r", std::vector<double>{-0.0, kNaN, kInf, -kInf});
  EXPECT_TRUE(numbers.add_integer_column("n", std::vector<double>{-5, 123456, 0, 7}, {}));
  EXPECT_TRUE(numbers.add_spin_column("s", std::vector<double>{-1, 1, 1, -1}, {}));
  numbers.counts = {4, 3, 2, 1};
  numbers.obj_values = std::vector<double>{kNaN, kNaN, kNaN, kNaN};
  numbers.raw_energies = std::vector<double>{-0.0, kInf, -kInf, 1234.5};
  numbers.feasible = FlagList{1, 0, 1, 1};

  // At width 16, columns a, p and q take 1 + 1 + 4 + 1 + 4 = 11 characters plus " ...". The header
  // pads the ellipsis slot with spaces.
  const TableCase cases[] = {
      {"display", xyz(), PrintOptions{},
       "x y z │ feas raw obj count\n"
       "1 1 0 │    ?   ?   ?     2\n"
       "0 1 0 │    ?   ?   ?     1\n"
       "\nTotal samples: 3\nUnique samples: 2\nTotal variables: 3"},
      {"before", xyz(), with(ShowMetadata::Before),
       "feas raw obj count │ x y z\n"
       "   ?   ?   ?     2 │ 1 1 0\n"
       "   ?   ?   ?     1 │ 0 1 0\n"
       "\nTotal samples: 3\nUnique samples: 2\nTotal variables: 3"},
      {"names cut, reals at least four wide", named, with(ShowMetadata::Hide),
       "long_    x\n"
       "    1  2.5\n"
       "\nTotal samples: 1\nUnique samples: 1\nTotal variables: 2"},
      {"eleven samples", eleven, with(ShowMetadata::Hide),
       "b\n1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n..."
       "\n\nTotal samples: 11\nUnique samples: 11\nTotal variables: 1"},
      {"columns without samples", empty_columns, PrintOptions{},
       "a │ feas raw obj count"
       "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 1"},
      {"no columns, hidden metadata", Solution{}, with(ShowMetadata::Hide),
       "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0"},
      {"no columns, metadata after", Solution{}, PrintOptions{},
       "│ feas raw obj count\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0"},
      {"ellipsis after the shown columns", reals, with(ShowMetadata::Hide, 16),
       "a    p    q    \n"
       "1  0.5  0.5 ..."
       "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 4"},
      {"ellipsis replaces the last column, before", binary_columns(letters(26)),
       with(ShowMetadata::Before, 30),
       "feas raw obj count │ a b c d    \n"
       "   ?   ?   ?     1 │ 1 1 1 1 ..."
       "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 26"},
      {"ellipsis without any shown column has no header", binary_columns({"a"}),
       with(ShowMetadata::After, 21),
       "│ feas raw obj count\n"
       "... │    ?   ?   ?     1"
       "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 1"},
      {"special numbers", numbers, PrintOptions{},
       "    r         n  s │ feas   raw   obj count\n"
       "  inf         0  1 │    t  -inf   NaN     2\n"
       " -0.0        -5 -1 │    t  -0.0   NaN     4\n"
       " -inf         7 -1 │    t 1.2e3   NaN     1\n"
       "  NaN 1.23456e5  1 │    f   inf   NaN     3"
       "\n\nTotal samples: 10\nUnique samples: 4\nTotal variables: 3"},
  };
  // Each case's name is printed on failure to identify it.
  for (const auto& c : cases) EXPECT_EQ(column_text(c.solution, c.options), c.text) << c.name;
}

// Display output equals the column table with default options. PySol options carrying a Row layout
// produce the same text as the row table.
TEST(ColumnTableTest, DisplayIsTheDefaultColumnLayout) {
  EXPECT_EQ(display_text(xyz()), column_text(xyz(), PrintOptions{}));
  PrintOptions row = with(ShowMetadata::Hide);
  row.layout = TableLayout::Row;
  std::string out;
  EXPECT_TRUE(fmt_text(out, xyz(), PyFmtOpts::py_sol(row)));
  EXPECT_EQ(out, row_text(xyz(), row));
}

// 40 one-character columns with separating spaces take 40 × 2 - 1 = 79 columns and fit.
TEST(ColumnTableTest, FortyOneBinaryColumnsCutToThirtyNine) {
  std::string all;
  for (const auto& name : letters(40)) all += name + " ";
  all.pop_back();
  const std::string forty = column_text(binary_columns(letters(40)), with(ShowMetadata::Hide));
  const std::string first_line = forty.substr(0, forty.find('\n'));
  EXPECT_EQ(first_line, all);
  EXPECT_EQ(first_line.size(), 79u);

  // 41 columns would need 81, so 39 are shown, and the header ends in four spaces where the
  // ellipsis sits. The sample line "1 " × 39 + "..." comes to 81 characters, as the last check
  // expects.
  const std::string cut = column_text(binary_columns(letters(41)), with(ShowMetadata::Hide));
  std::string header = all.substr(0, 39 * 2 - 1) + "    ";
  std::string line;
  for (int i = 0; i < 39; ++i) line += "1 ";
  line += "...";
  EXPECT_EQ(cut,
            header + "\n" + line + "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 41");
  EXPECT_EQ(line.size(), 81u);
}

// In the row layout variables are rows and samples are columns. A 10-character label column plus
// two 6-wide sample columns gives the 22-character rule before the metadata.
TEST(RowTableTest, WorkedTexts) {
  Solution reals;  // three real samples in stored order by raw energy under Min
  reals.add_real_column("x", std::vector<double>{0.5, 1.25, -3.0});
  reals.counts = {1, 1, 1};
  reals.raw_energies = std::vector<double>{1.0, 2.0, 3.0};

  Solution five;
  EXPECT_TRUE(five.add_binary_column("x", std::vector<double>{1, 0, 1, 0, 1}, {}));
  five.counts = {1, 1, 1, 1, 1};
  PrintOptions narrow = with(ShowMetadata::Hide, 12);
  narrow.max_col_len = 1;

  // Hiding metadata narrows the name column to the longest name.
  const TableCase cases[] = {
      {"after", xyz(), PrintOptions{},
       "         x     1     0\n"
       "         y     1     1\n"
       "         z     0     0\n" +
           rule(22) +
           "\n"
           "  feasible     ?     ?\n"
           "raw energy     ?     ?\n"
           "objective      ?     ?\n"
           "     count     2     1"
           "\n\nTotal samples: 3\nUnique samples: 2\nTotal variables: 3"},
      {"hide", xyz(), with(ShowMetadata::Hide),
       "x     1     0\n"
       "y     1     1\n"
       "z     0     0"
       "\n\nTotal samples: 3\nUnique samples: 2\nTotal variables: 3"},
      {"before, cut with ellipses", reals, with(ShowMetadata::Before, 20),
       "  feasible   ? ...\n"
       "raw energy 1.0 ...\n"
       "objective    ? ...\n"
       "     count   1 ...\n" +
           rule(18) +
           "\n"
           "         x 0.5 ..."
           "\n\nTotal samples: 3\nUnique samples: 3\nTotal variables: 1"},
      {"room is left for the ellipsis", five, narrow,
       "x 1 0 1 ..."
       "\n\nTotal samples: 5\nUnique samples: 5\nTotal variables: 1"},
      {"no columns", Solution{}, PrintOptions{},
       "\n" + rule(10) +
           "\n"
           "  feasible\n"
           "raw energy\n"
           "objective \n"
           "     count"
           "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(row_text(c.solution, c.options), c.text) << c.name;
}

// With default options only ten of twelve variables are listed. The "..." line comes before the
// rule, whose width is 10 + 6 = 16.
TEST(RowTableTest, MaxLinesCutsVariablesBeforeTheRule) {
  const std::string text = row_text(binary_columns(letters(12)), PrintOptions{});
  std::string expected;
  for (const auto& name : letters(10)) expected += "         " + name + "     1\n";
  expected += "...\n" + rule(16) +
              "\n"
              "  feasible     ?\n"
              "raw energy     ?\n"
              "objective      ?\n"
              "     count     1"
              "\n\nTotal samples: 1\nUnique samples: 1\nTotal variables: 12";
  EXPECT_EQ(text, expected);
}

// These options skip check_print_limits. Even with zero or oversized limits, both layouts must
// produce a short, finite text.
TEST(RowTableTest, DegenerateWidthsNeverWrap) {
  // A first column wider than the line: the name column stays and the rule is finite.
  PrintOptions options = with(ShowMetadata::After, 5);
  options.max_col_len = 100;
  options.max_var_name_len = 40;
  Solution s;
  s.add_real_column("a_rather_long_variable_name", std::vector<double>{1.5, 2.5});
  s.counts = {1, 1};
  const std::string text = row_text(s, options);
  EXPECT_EQ(text.substr(0, text.find('\n')), "a_rather_long_variable_name ...");
  EXPECT_LT(text.size(), 1000u);

  options.max_line_len = 0;
  options.max_col_len = 0;
  options.max_var_name_len = 0;
  EXPECT_LT(row_text(s, options).size(), 1000u);
  EXPECT_LT(column_text(s, options).size(), 1000u);
}

}  // namespace
}  // namespace ov
