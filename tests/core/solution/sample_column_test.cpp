// Tests of column domains, the checked append and value texts.
#include "core/solution/sample_column.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/solution/solution.hpp"

namespace ov {
namespace {

// NaN and infinity serve both as out-of-domain values and as bad tolerances.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One table row: the column kind, the value pushed, an optional tolerance and the value expected
// to be stored.
struct PushCase {
  ColumnKind kind;
  double value;
  std::optional<double> tol;
  std::optional<double> stored;  // none: refused with SampleIncompatibleVtype
};

class PushCheckedTest : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushCheckedTest, StoresDomainFormOrRefuses) {
  const PushCase& c = GetParam();
  SampleColumn column(c.kind);
  // An empty tol means push_checked uses its default tolerance.
  const Status status = column.push_checked(c.value, c.tol);
  if (c.stored) {
    ASSERT_TRUE(status.has_value()) << status.error().display();
    ASSERT_EQ(column.size(), 1u);
    EXPECT_EQ(column[0], *c.stored);
    // == cannot tell -0.0 from 0.0, so the sign bit is checked separately.
    EXPECT_FALSE(std::signbit(column[0]) && *c.stored == 0.0) << "-0.0 must be stored as 0.0";
  } else {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind(), ErrorKind::SampleIncompatibleVtype);
    EXPECT_EQ(status.error().display(), "sample contains incompatible variable assignments");
    // A refused value leaves the column empty.
    EXPECT_TRUE(column.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    DomainTable, PushCheckedTest,
    ::testing::Values(
        PushCase{ColumnKind::Binary, 0.9999996, {}, 1.0},
        PushCase{ColumnKind::Binary, 1.0000004, {}, 1.0},
        PushCase{ColumnKind::Binary, 0.999, {}, {}},
        PushCase{ColumnKind::Binary, -0.0000001, {}, 0.0},
        PushCase{ColumnKind::Binary, -0.0, {}, 0.0}, PushCase{ColumnKind::Binary, 2.0, {}, {}},
        PushCase{ColumnKind::Binary, -1.0, {}, {}}, PushCase{ColumnKind::Binary, 1.05, 0.1, 1.0},
        PushCase{ColumnKind::Binary, 300.0, {}, {}}, PushCase{ColumnKind::Binary, kNaN, {}, {}},
        PushCase{ColumnKind::Spin, -0.9999999, {}, -1.0}, PushCase{ColumnKind::Spin, 1.0, {}, 1.0},
        PushCase{ColumnKind::Spin, 0.0, {}, {}}, PushCase{ColumnKind::Spin, 3.0, {}, {}},
        PushCase{ColumnKind::Spin, -200.0, {}, {}}, PushCase{ColumnKind::Spin, kInf, {}, {}},
        PushCase{ColumnKind::Integer, 2.5, {}, {}},
        PushCase{ColumnKind::Integer, -2.5, 0.6, -3.0},  // halves round away from zero
        PushCase{ColumnKind::Integer, 2.0000001, {}, 2.0},
        PushCase{ColumnKind::Integer, 9.3e18, {}, {}},
        PushCase{ColumnKind::Integer, 0x1p63, {}, {}},
        PushCase{ColumnKind::Integer, -0x1p63, {}, -0x1p63},
        PushCase{ColumnKind::Integer, -kInf, {}, {}}, PushCase{ColumnKind::Integer, -0.0, {}, 0.0},
        // The margin grows with |v|: 1e-6 + 1e15 * 2^-52 is about 0.22.
        PushCase{ColumnKind::Integer, 1e15 + 0.25, {}, {}},
        PushCase{ColumnKind::Integer, 1e15 + 0.125, {}, 1e15}));

TEST(PushCheckedTest, RealStoresAnythingAndIgnoresTolerance) {
  SampleColumn column(ColumnKind::Real);
  for (const double v : {kNaN, kInf, -kInf, 0.3, -0.0}) ASSERT_TRUE(column.push_checked(v, 1.0));
  EXPECT_TRUE(std::isnan(column[0]));
  EXPECT_EQ(column[1], kInf);
  EXPECT_EQ(column[3], 0.3);
  // Real keeps the sign of -0.0, whereas binary and integer store 0.0.
  EXPECT_TRUE(std::signbit(column[4]));
}

TEST(PushCheckedTest, InvalidToleranceBeforeValue) {
  for (const ColumnKind kind : {ColumnKind::Binary, ColumnKind::Spin, ColumnKind::Integer}) {
    for (const double tol : {1.0, -1e-9, kNaN, kInf}) {
      SampleColumn column(kind);
      // The value is NaN, so getting the tolerance message rather than the incompatible-value one
      // shows that the tolerance is checked first.
      const Status status = column.push_checked(kNaN, tol);
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().display(), "invalid tolerance: tol must be in [0.0, 1.0).");
    }
  }
}

TEST(SolutionColumnsTest, AddingIsAllOrNothingAndReplacesInPlace) {
  Solution s;
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{0.0, 1.0}, {}));
  s.add_real_column("r", std::vector<double>{0.5, 2.0});
  ASSERT_TRUE(s.add_spin_column("s", std::vector<double>{1.0, -1.0}, {}));

  // 2.5 is not an integer, so the whole list is refused and x stays binary.
  const Status bad = s.add_integer_column("x", std::vector<double>{1.0, 2.5}, {});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(s.samples.at("x").kind(), ColumnKind::Binary);

  ASSERT_TRUE(s.add_integer_column("x", std::vector<double>{4.0, -7.0}, {}));
  // The replaced x keeps its first place.
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "r", "s"}));
  EXPECT_EQ(s.samples.at("x"), SampleColumn(ColumnKind::Integer, {4.0, -7.0}));

  // An empty list adds an empty column even with an invalid tolerance.
  EXPECT_TRUE(s.add_binary_column("e", std::vector<double>{}, 1.0));
  EXPECT_EQ(s.samples.at("e").size(), 0u);
}

TEST(SolutionColumnsTest, TakeKeepsOrder) {
  Solution s;
  for (const char* name : {"a", "b", "c"}) s.add_real_column(name, std::vector<double>{1.0});
  // take returns the removed column; a missing name gives an empty result.
  const auto removed = s.samples.take("a");
  ASSERT_TRUE(removed.has_value());
  EXPECT_FALSE(s.samples.take("zz").has_value());
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"b", "c"}));
}

TEST(SampleValueTest, Texts) {
  struct Case {
    SampleValue value;
    const char* text;
  };
  // Real texts always carry a fraction, even for NaN, infinity and 1e16, which is printed in full
  // digits. Spin, binary and integer texts are plain integers.
  const Case cases[] = {
      {SampleValue::of_real(3.0), "3.0"},
      {SampleValue::of_real(0.1), "0.1"},
      {SampleValue::of_real(1e16), "10000000000000000.0"},
      {SampleValue::of_real(2.5), "2.5"},
      {SampleValue::of_real(kNaN), "NaN.0"},
      {SampleValue::of_real(kInf), "inf.0"},
      {SampleValue::of_real(-0.0), "-0.0"},
      {SampleValue::of_spin(-1), "-1"},
      {SampleValue::of_binary(1), "1"},
      {SampleValue::of_integer(-9223372036854775807 - 1), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.text(), c.text);
}

TEST(SampleColumnTest, GetConvertsToKindType) {
  // -2^63 converts exactly to the int64 minimum.
  const SampleColumn ints(ColumnKind::Integer, {-0x1p63, 42.0});
  EXPECT_EQ(ints.get(0).integer, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ints.to_values()[1], SampleValue::of_integer(42));
  const SampleColumn spins(ColumnKind::Spin, {-1.0});
  EXPECT_EQ(spins.get(0), SampleValue::of_spin(-1));
}

}  // namespace
}  // namespace ov
