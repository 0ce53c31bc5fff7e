// Tests of the cell texts of solution tables.
#include "io/solution_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ov {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the float table: the target width, the value and the exact expected cell text.
struct FloatCase {
  size_t width;
  double value;
  const char* cell;
};

// 123.456 keeps one decimal to fill width 5, giving 123.5. 1234.5 does not fit and switches to
// 1.2e3, and 99999 rounds up to 1.0e5. Infinite and NaN values are right-aligned to the width,
// while some results, such as 1.0e300, run past it.
const FloatCase kFloatCases[] = {
    {5, 3.14159, "3.142"},
    {5, 2.0, "2.0"},
    {5, -2.5, "-2.5"},
    {5, 0.000012, "0.0"},
    {5, 123.456, "123.5"},
    {5, 1234.5, "1.2e3"},
    {5, -1234.5, "-1.2e3"},
    {5, kNaN, "  NaN"},
    {5, -kInf, " -inf"},
    {5, kInf, "  inf"},
    {5, 99999.0, "1.0e5"},
    {5, 99.96, "100.0"},
    {5, 0.5, "0.5"},
    {5, 9.7, " 9.7"},
    {5, -0.0, "-0.0"},
    {5, 0.0, "0.0"},
    {5, 1e300, "1.0e300"},
    {5, -3e-7, "-0.0"},
    {8, -3e-7, "-0.0"},
    {9, 123456.789, "123456.79"},
    {6, 0.125, "0.125"},
    {4, 0.125, "0.12"},
    {4, 0.375, "0.38"},  // ties to even
    {7, 1234567.0, "1.235e6"},
    {7, -0.0, "-0.0"},
    // Widths below 4 (exponent digits clamp at zero) and below 2.
    {3, 3.14, "3.1"},
    {3, 42.0, "4e1"},
    {2, 3.0, "3e0"},
    {1, 3.0, "3e0"},
    {0, -7.0, "-7e0"},
    {0, kNaN, "NaN"},
    {2, -kInf, "-inf"},
};

// Prints the width and value of any failing row.
TEST(FloatCellTextTest, Table) {
  for (const auto& c : kFloatCases) {
    EXPECT_EQ(float_cell_text(c.width, c.value), c.cell) << c.width << " " << c.value;
  }
}

TEST(FloatCellTextTest, HugeWidthIsClampedAndTrimmed) {
  EXPECT_EQ(float_cell_text(uint64_t{1} << 40, 1.5), "1.5");
  EXPECT_EQ(float_cell_text(uint64_t{1} << 40, 1e20), "100000000000000000000.0");
  EXPECT_EQ(float_cell_text(std::numeric_limits<size_t>::max(), kNaN).size(), kMaxCellWidth);
}

struct IntCase {
  int64_t value;
  size_t width;
  const char* cell;
};

// Integers that fit the width print plainly. Others switch to exponent form, keeping every
// significant digit (123456 becomes 1.23456e5) and dropping trailing zeros (1000000 becomes 1e6,
// padded to 5). The minimum int64 prints without overflow.
const IntCase kIntCases[] = {
    {123456, 5, "1.23456e5"},
    {1000000, 5, "  1e6"},
    {-120000, 5, "-1.2e5"},
    {42, 5, "42"},
    {7, 5, "7"},
    {-7, 1, "-7e0"},
    {0, 0, "0e0"},
    {-10, 2, "-1e1"},
    {12345, 5, "12345"},
    {std::numeric_limits<int64_t>::min(), 5, "-9.223372036854775808e18"},
};

TEST(IntCellTextTest, Table) {
  for (const auto& c : kIntCases) {
    EXPECT_EQ(int_cell_text(c.value, c.width), c.cell) << c.value << " " << c.width;
  }
}

// Counts follow the integer rule for unsigned values, including the maximum uint64.
TEST(CountCellTextTest, SameRuleUnsigned) {
  EXPECT_EQ(count_cell_text(100000, 5), "  1e5");
  EXPECT_EQ(count_cell_text(12345, 5), "12345");
  EXPECT_EQ(count_cell_text(std::numeric_limits<uint64_t>::max(), 5), "1.8446744073709551615e19");
}

// Only zeros after a decimal point are trimmed, and one fraction digit always stays. Integers,
// exponent forms and leading spaces are left as they are.
TEST(TrimFractionZerosTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"2.5000", "2.5"}, {"2.000", "2.0"},   {"10.0", "10.0"},     {"  2.50", "  2.5"},
      {"100", "100"},    {"1.0e5", "1.0e5"}, {"1.00e5", "1.00e5"}, {"0.0", "0.0"},
  };
  for (auto [text, trimmed] : cases) {
    trim_fraction_zeros(text);
    EXPECT_EQ(text, trimmed);
  }
}

// Binary and spin digits are right-aligned to the width. -1 in width 1 is not truncated.
TEST(BinarySpinCellTest, DigitsRightAligned) {
  EXPECT_EQ(binary_cell_text(0.0, 3), "  0");
  EXPECT_EQ(binary_cell_text(1.0, 1), "1");
  EXPECT_EQ(spin_cell_text(1.0, 2), " 1");
  EXPECT_EQ(spin_cell_text(-1.0, 2), "-1");
  EXPECT_EQ(spin_cell_text(-1.0, 1), "-1");
}

// Widths count characters, not bytes: "é" is two bytes in UTF-8 but takes one column.
// right_aligned never shortens its input, while first_chars cuts by character.
TEST(TextAlignmentTest, CountsCharactersNotBytes) {
  EXPECT_EQ(right_aligned("é", 3), "  é");
  EXPECT_EQ(right_aligned("abcd", 2), "abcd");
  EXPECT_EQ(first_chars("één", 2), "éé");
  EXPECT_EQ(first_chars("ab", 5), "ab");
}

}  // namespace
}  // namespace ov
