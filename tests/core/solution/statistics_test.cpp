// Tests of solution statistics: sums, weights, CVaR selection, ratios and best rows.
#include "core/solution/statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov {
namespace {

// Negating this NaN flips only its sign bit, and the CVaR and best-row cases use that sign to put
// a NaN at the low or the high end of the order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The values go into the real column "x" before they are moved into obj_values, so the column gets
// the values rather than an emptied vector, and the solution has one row per value.
Solution with_values(std::vector<double> obj, std::vector<uint64_t> counts) {
  Solution s;
  s.add_real_column("x", obj);
  s.obj_values = std::move(obj);
  s.counts = std::move(counts);
  return s;
}

TEST(StatisticsTest, ExpectationAndTemperatureWeights) {
  const Solution s = with_values({1.0, 3.0}, {3, 1});
  // Count-weighted mean: (1*3 + 3*1) / (3 + 1) = 6 / 4 = 1.5.
  EXPECT_EQ(*expectation_value(s, ValueSource::Obj), 1.5);
  // With beta 0 every weight is exp(0) times the count, so the result is the plain expectation;
  // -0.0 passes the >= 0 check as well.
  EXPECT_EQ(*temperature_weighted(s, 0.0, ValueSource::Obj), 1.5);
  EXPECT_EQ(*temperature_weighted(s, -0.0, ValueSource::Obj), 1.5);
  // Each weight is exp(-beta * value) times the count, so for beta > 0 lower values weigh more:
  // here about 1.104 and 0.050, giving a mean near 1.09.
  const double w0 = std::exp(-1.0) * 3.0;
  const double w1 = std::exp(-3.0) * 1.0;
  EXPECT_EQ(*temperature_weighted(s, 1.0, ValueSource::Obj), (1.0 * w0 + 3.0 * w1) / (w0 + w1));
  // Rows pair with counts as far as both go; no rows at all gives NaN.
  EXPECT_EQ(*expectation_value(with_values({1.0, 3.0}, {2}), ValueSource::Obj), 1.0);
  EXPECT_TRUE(std::isnan(*expectation_value(with_values({}, {}), ValueSource::Obj)));
  // An empty solution gives NaN here too, not an error, once beta is in range.
  EXPECT_TRUE(std::isnan(*temperature_weighted(with_values({}, {}), 2.0, ValueSource::Obj)));
}

TEST(StatisticsTest, ErrorTextsAndTheirOrder) {
  const Solution s = with_values({1.0}, {1});
  // with_values never sets raw_energies, so the Raw source fails on that field.
  EXPECT_EQ(expectation_value(s, ValueSource::Raw).error().display(),
            "error during computation: Field 'raw_energies' not evaluated.");
  // The range check comes before the field check.
  EXPECT_EQ(temperature_weighted(s, -1.0, ValueSource::Raw).error().display(),
            "error during computation: beta needs to be >= 0, is -1");
  // Infinite and NaN betas are rejected as well as negative ones, and the text prints them as
  // "inf" and "NaN".
  EXPECT_EQ(temperature_weighted(s, kInf, ValueSource::Obj).error().display(),
            "error during computation: beta needs to be >= 0, is inf");
  EXPECT_EQ(temperature_weighted(s, kNaN, ValueSource::Obj).error().display(),
            "error during computation: beta needs to be >= 0, is NaN");
  // cvar also checks alpha before it looks for the Raw field.
  EXPECT_EQ(cvar(s, 0.0, ValueSource::Raw).error().display(),
            "error during computation: alpha not in (0, 1], is 0");
  // The accepted range is half-open: 1 passes (see the CVaR test), while 0, 1.5 and NaN fail.
  EXPECT_EQ(cvar(s, 1.5, ValueSource::Obj).error().display(),
            "error during computation: alpha not in (0, 1], is 1.5");
  EXPECT_EQ(cvar(s, kNaN, ValueSource::Obj).error().display(),
            "error during computation: alpha not in (0, 1], is NaN");
  // with_values leaves feasible and constraints unset, so both calls report the missing field
  // rather than a value.
  EXPECT_EQ(feasibility_ratio(s).error().display(),
            "error during computation: feasible is not set.");
  EXPECT_EQ(highest_constraint_violation(s).error().display(),
            "error during computation: constraints is not set.");
}

TEST(StatisticsTest, CvarTakesTheLowestUnderTotalOrder) {
  // Ten values; alpha 0.25 averages the three smallest: -3, -2, -1.
  const Solution s = with_values({5, -1, 7, -3, 0, 9, -2, 4, 8, 6}, std::vector<uint64_t>(10, 1));
  // The expected value is the sum -6 times the reciprocal of 3, and it must match exactly.
  EXPECT_EQ(*cvar(s, 0.25, ValueSource::Obj), (1.0 / 3.0) * -6.0);
  // All ten rows: 33 / 10.
  EXPECT_EQ(*cvar(s, 1.0, ValueSource::Obj), (1.0 / 10.0) * 33.0);
  // Even a vanishing alpha keeps one row, the minimum -3.
  EXPECT_EQ(*cvar(s, 1e-300, ValueSource::Obj), -3.0);
  // A negative NaN sorts below -inf, a positive one above +inf; counts are not used.
  const Solution nan_ends = with_values({-kNaN, 1.0, kNaN, -kInf}, {9, 9, 9, 9});
  // The order is -NaN, -inf, 1, NaN; a quarter of four rows is the single lowest, the negative
  // NaN.
  EXPECT_TRUE(std::isnan(*cvar(nan_ends, 0.25, ValueSource::Obj)));
  const Solution no_negative_nan = with_values({kNaN, 1.0, -kInf, 2.0}, {1, 1, 1, 1});
  // The order is -inf, 1, 2, NaN; half of four takes -inf and 1, whose mean is -inf.
  EXPECT_EQ(*cvar(no_negative_nan, 0.5, ValueSource::Obj), -kInf);
  EXPECT_TRUE(std::isnan(*cvar(with_values({}, {}), 0.5, ValueSource::Obj)));
}

TEST(StatisticsTest, FeasibilityRatioAndWideCounts) {
  Solution s = with_values({1, 2, 3}, {1, 2, 5});
  s.feasible = FlagList{1, 0, 1};
  // Feasible rows 0 and 2 carry counts 1 + 5 = 6 out of a total of 1 + 2 + 5 = 8.
  EXPECT_EQ(*feasibility_ratio(s), 6.0 / 8.0);
  // Counts whose sum passes 2^64 still give the true ratio.
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  s.counts = {big, big, 0};
  // The feasible weight is big and the total is 2 * big, which does not fit in 64 bits; the ratio
  // is still exactly one half.
  EXPECT_EQ(*feasibility_ratio(s), 0.5);
  s.counts = {0, 0, 0};
  // A zero total gives 0/0, so NaN rather than an error.
  EXPECT_TRUE(std::isnan(*feasibility_ratio(s)));
}

TEST(StatisticsTest, HighestViolationCountsRowsAndBreaksTiesByName) {
  Solution s;
  // A 0 marks a row that breaks the constraint: b and a each have two, c has one, and the tie goes
  // to "a", the first name.
  s.constraints["b"] = {0, 0, 1};
  s.constraints["a"] = {0, 1, 0};
  s.constraints["c"] = {1, 1, 0};
  EXPECT_EQ(*highest_constraint_violation(s), "a");
  s.constraints["c"] = {0, 0, 0};
  // With c at three broken rows it now leads alone.
  EXPECT_EQ(*highest_constraint_violation(s), "c");
  Solution satisfied;
  satisfied.constraints["only"] = {1, 1};
  // With nothing broken, the only constraint is still returned, not an empty answer.
  EXPECT_EQ(*highest_constraint_violation(satisfied), "only");
}

TEST(StatisticsTest, BestRows) {
  // Under Min the infeasible 0.5 is ignored; the best is 1, and 1 + 2^-52 passes as equal to it,
  // so rows match within a tolerance.
  Solution s = with_values({2.0, 1.0, 1.0 + 0x1p-52, 1.0, 0.5}, {1, 1, 1, 1, 1});
  s.feasible = FlagList{1, 1, 1, 1, 0};
  EXPECT_EQ(best_rows(s).value(), (std::vector<size_t>{1, 2, 3}));
  s.sense = Sense::Max;
  // Under Max only 2 is best; 1 + 2^-52 is nowhere near it.
  EXPECT_EQ(best_rows(s).value(), (std::vector<size_t>{0}));
  s.feasible = FlagList{0, 0, 0, 0, 0};
  // No feasible row gives an empty optional, not an error.
  EXPECT_FALSE(best_rows(s).value().has_value());
  s.feasible.reset();
  // An unset feasible list gives the same empty result.
  EXPECT_FALSE(best_rows(s).value().has_value());
  // A NaN or infinite best passes no row, not even its own.
  Solution odd = with_values({kNaN, 1.0}, {1, 1});
  odd.feasible = FlagList{1, 1};
  odd.sense = Sense::Max;
  EXPECT_EQ(best_rows(odd).value(), std::vector<size_t>{});
  odd.obj_values = std::vector<double>{-kInf, -kInf};
  odd.sense = Sense::Min;
  EXPECT_EQ(best_rows(odd).value(), std::vector<size_t>{});
}

// A row is best only with the best value itself: an infinite value never matches a finite best
// (the relative test alone would pass it), and an infinite best, like a NaN, passes no row.
struct BestCase {
  // Objective value of each row, used as both the column and obj_values.
  std::vector<double> values;
  // One flag per value; PrintTo reads it at every index of values, so both lists must be the same
  // length.
  FlagList feasible;
  Sense sense;
  // Expected indices of the best rows, in row order.
  std::vector<size_t> rows;
};

// Lets gtest print a failing case as its sense and values, with infeasible values marked "(x)".
void PrintTo(const BestCase& c, std::ostream* os) {
  *os << (c.sense == Sense::Min ? "Min" : "Max");
  for (size_t i = 0; i < c.values.size(); ++i)
    *os << ' ' << c.values[i] << (c.feasible[i] ? "" : "(x)");
}

class BestRowsTest : public testing::TestWithParam<BestCase> {};

TEST_P(BestRowsTest, OnlyTheBestValue) {
  const BestCase& c = GetParam();
  // Counts are all 1, since best_rows is driven by the values and flags.
  Solution s = with_values(c.values, std::vector<uint64_t>(c.values.size(), 1));
  s.feasible = c.feasible;
  s.sense = c.sense;
  EXPECT_EQ(best_rows(s).value(), c.rows);
}

constexpr double kMax = std::numeric_limits<double>::max();

// Each case shows that a finite best skips infinite rows, an infinite or NaN best passes none,
// infeasible infinities are ignored, -kMax is not close to kMax, and NaNs are ranked by sign: a
// positive NaN loses under Min, a negative one wins.
INSTANTIATE_TEST_SUITE_P(Infinities, BestRowsTest,
                         testing::Values(BestCase{{kInf, 1.0}, {1, 1}, Sense::Min, {1}},
                                         BestCase{{1.0, kInf, 1.0}, {1, 1, 1}, Sense::Min, {0, 2}},
                                         BestCase{{1.0, -kInf}, {1, 1}, Sense::Max, {0}},
                                         BestCase{{-kInf, 2.0, -kInf}, {1, 1, 1}, Sense::Max, {1}},
                                         BestCase{{kInf, 1.0}, {1, 1}, Sense::Max, {}},
                                         BestCase{{-kInf, 1.0, -kInf}, {1, 1, 1}, Sense::Min, {}},
                                         BestCase{{kInf, 1.0}, {0, 1}, Sense::Max, {1}},
                                         BestCase{{-kInf, 1.0}, {0, 1}, Sense::Min, {1}},
                                         BestCase{{kMax, -kMax}, {1, 1}, Sense::Max, {0}},
                                         BestCase{{kNaN, 1.0}, {1, 1}, Sense::Min, {1}},
                                         BestCase{{-kNaN, 1.0}, {1, 1}, Sense::Min, {}},
                                         BestCase{{-kNaN, 1.0, kInf}, {1, 1, 1}, Sense::Max, {}}));

}  // namespace
}  // namespace ov
