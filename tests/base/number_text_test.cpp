// Tests of the number text and the debug number text of 64-bit floats.
#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ov {
namespace {

// Each row pairs a double with its expected number text and debug text; a null `number` makes the
// table skip `number_text` for that row.
struct Case {
  double value;
  const char* number;
  const char* debug;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows show how the two texts differ: `number_text` always writes positional digits with no
// exponent and drops a trailing ".0" (1e21 gives 22 digits), while the debug text keeps ".0" on
// whole values and switches to an exponent from 1e16 up and below 0.0001 (9999999999999998.0 stays
// positional, 1e16 does not). Both use the shortest digits that read back the same value (2^60
// prints as ...847000), print NaN without a sign and keep the sign of -0.
const Case kCases[] = {
    {2.0, "2", "2.0"},
    {-2.5, "-2.5", "-2.5"},
    {0.1, "0.1", "0.1"},
    {0.5, "0.5", "0.5"},
    {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
    {1.5e-7, "0.00000015", "1.5e-7"},
    {1e21, "1000000000000000000000", "1e21"},
    {1152921504606846976.0 /* 2^60 */, "1152921504606847000", "1.152921504606847e18"},
    {0.0, "0", "0.0"},
    {-0.0, "-0", "-0.0"},
    {kNaN, "NaN", "NaN"},
    {-kNaN, "NaN", "NaN"},
    {kInf, "inf", "inf"},
    {-kInf, "-inf", "-inf"},
    {1e16, "10000000000000000", "1e16"},
    {1.5e16, "15000000000000000", "1.5e16"},
    {-1e16, "-10000000000000000", "-1e16"},
    {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
    {1e-5, "0.00001", "1e-5"},
    {2.5e-5, "0.000025", "2.5e-5"},
    {2.5e-7, "0.00000025", "2.5e-7"},
    {0.0001, "0.0001", "0.0001"},
    {-0.0001, "-0.0001", "-0.0001"},
    {100.0, "100", "100.0"},
    {123.456, "123.456", "123.456"},
    {-1.0, "-1", "-1.0"},
    {5e-324, nullptr, "5e-324"},  // number texts of the extremes: below
    {1.7976931348623157e308, nullptr, "1.7976931348623157e308"},
};

TEST(NumberTextTest, Table) {
  for (const Case& c : kCases) {
    // The trace names the failing row by its debug text, since the loop itself has no row number.
    SCOPED_TRACE(debug_number_text(c.value));
    // The two extreme rows are too long to write in the table; `ExtremesArePositional` checks
    // their number texts.
    if (c.number != nullptr) {
      EXPECT_EQ(number_text(c.value), c.number);
    }
    EXPECT_EQ(debug_number_text(c.value), c.debug);
  }
}

TEST(NumberTextTest, ExtremesArePositional) {
  // The smallest subnormal comes out with 323 zeros after the point, then 5. The largest finite
  // double comes out as 17 significant digits and 292 zeros, 309 digits in all, matching its
  // exponent of 308.
  EXPECT_EQ(number_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(number_text(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(NumberTextTest, AppendsToExistingText) {
  std::string out = "x=";
  // Both append forms extend the string they are given rather than replacing it, so the earlier
  // "x=" and "," survive.
  append_number_text(out, 1.5);
  out += ",";
  append_debug_number_text(out, 3.0);
  EXPECT_EQ(out, "x=1.5,3.0");
}

TEST(NumberTextTest, RoundTrips) {
  // These values need every shortest digit to read back exactly (0.1 + 0.2 is not 0.3). Parsing
  // either text with `std::stod` must give back the identical double.
  const double values[] = {0.1 + 0.2, 1.0 / 7.0, 6.02214076e23, 1e-300, -123456789.125, 4.35};
  for (double v : values) {
    EXPECT_EQ(std::stod(number_text(v)), v) << number_text(v);
    EXPECT_EQ(std::stod(debug_number_text(v)), v) << debug_number_text(v);
  }
}

}  // namespace
}  // namespace ov
