// Tests of the tolerance rule.
#include "core/model/tolerance.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace ov {
namespace {

// Non-finite inputs, used both as operands in the table and as tolerances that must be rejected.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the table: the comparator, the tolerance (empty means the default, which
// validate_tolerance turns into 1e-6), both operands and whether the comparison must hold.
struct ToleranceCase {
  Comparator comparator;
  std::optional<double> tol;
  double lhs;
  double rhs;
  bool holds;
};

class ToleranceTable : public ::testing::TestWithParam<ToleranceCase> {};

// Every row uses a valid tolerance, so a result must come back before its verdict is compared;
// rejected tolerances are covered by InvalidTolerances.
TEST_P(ToleranceTable, Decides) {
  const ToleranceCase& c = GetParam();
  const Result<bool> r = compare_with_tolerance(c.comparator, c.tol, c.lhs, c.rhs);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, c.holds);
}

// Worked rows: with tol 0.0, 1 + 2^-52 <= 1 holds because it is one float spacing above 1, while 1
// + 2^-50 is four spacings above and fails; 1e20 and 1e20 + 16384 are one spacing apart at that
// magnitude. With the default 1e-6, 1.0000005 is inside and 1.000002 outside. Equal infinities
// hold, infinity against 1e308 does not, and a NaN operand fails every comparator.
INSTANTIATE_TEST_SUITE_P(Rule, ToleranceTable,
                         ::testing::Values(
                             // tol 0.0 still grants the spacing of floats at max(|a|, |b|, 1).
                             ToleranceCase{Comparator::Le, 0.0, 1.0 + 0x1p-52, 1.0, true},
                             ToleranceCase{Comparator::Le, 0.0, 1.0 + 0x1p-50, 1.0, false},
                             ToleranceCase{Comparator::Le, -0.0, 1.0 + 0x1p-52, 1.0, true},
                             ToleranceCase{Comparator::Le, {}, 1.0000005, 1.0, true},
                             ToleranceCase{Comparator::Le, {}, 1.000002, 1.0, false},
                             ToleranceCase{Comparator::Ge, {}, 1.0, 1.0000005, true},
                             ToleranceCase{Comparator::Ge, {}, 1.0, 1.000002, false},
                             ToleranceCase{Comparator::Ge, {}, 5.0, 1.0, true},
                             ToleranceCase{Comparator::Eq, {}, 1.0, 1.0000005, true},
                             ToleranceCase{Comparator::Eq, {}, 1.0000005, 1.0, true},
                             ToleranceCase{Comparator::Eq, {}, 1.0, 1.000002, false},
                             ToleranceCase{Comparator::Eq, 0.5, 1.0, 1.4, true},
                             // The margin scales with the larger magnitude.
                             ToleranceCase{Comparator::Eq, 0.0, 1e20, 1e20 + 16384.0, true},
                             ToleranceCase{Comparator::Eq, {}, kInf, kInf, true},
                             ToleranceCase{Comparator::Le, {}, kInf, kInf, true},
                             ToleranceCase{Comparator::Ge, {}, -kInf, -kInf, true},
                             ToleranceCase{Comparator::Eq, {}, kInf, 1e308, false},
                             ToleranceCase{Comparator::Eq, {}, kNaN, kNaN, false},
                             ToleranceCase{Comparator::Le, {}, kNaN, 1.0, false},
                             ToleranceCase{Comparator::Ge, {}, 1.0, kNaN, false},
                             ToleranceCase{Comparator::Le, {}, -kInf, 3.0, true},
                             ToleranceCase{Comparator::Ge, {}, -kInf, 3.0, false}));

// The bounds are [0.0, 1.0): 1.0 itself, a small negative, NaN and both infinities are each
// rejected with the same kind and text, while -0.0 in the table and 0.999 here pass.
TEST(ToleranceTest, InvalidTolerances) {
  for (const double tol : {1.0, -1e-9, kNaN, kInf, -kInf}) {
    const Result<bool> r = compare_with_tolerance(Comparator::Eq, tol, 1.0, 1.0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidTolerance);
    EXPECT_EQ(r.error().display(), "invalid tolerance: tol must be in [0.0, 1.0).");
  }
  // An absent tolerance becomes the default 1e-6; a present valid one comes back unchanged.
  EXPECT_EQ(*validate_tolerance(std::nullopt), 1e-6);
  EXPECT_EQ(*validate_tolerance(0.999), 0.999);
}

}  // namespace
}  // namespace ov
