// Tests of the display order of solution samples.
#include "io/row_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace ov {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A single real column of zeros, sized to the counts, sets the number of samples. All row
// differences therefore come from counts and the metadata set later.
Solution with_counts(std::vector<uint64_t> counts) {
  Solution s;
  s.add_real_column("x", std::vector<double>(counts.size(), 0.0));
  s.counts = std::move(counts);
  return s;
}

// row_order returns sample indices in display order. Counts {1, 3, 3} put the larger counts first,
// and the tie keeps index order, giving 1, 2, 0.
TEST(RowOrderTest, CountsAloneLargerFirstTiesStable) {
  EXPECT_EQ(row_order(with_counts({1, 3, 3})).value(), (std::vector<size_t>{1, 2, 0}));
}

// Under Min the lower objective comes first, so {2, -1, 2} gives 1, 0, 2 with the tie kept in
// order. Max reverses only the objective comparison, giving 0, 2, 1.
TEST(RowOrderTest, ObjectiveBySense) {
  Solution s = with_counts({1, 1, 1});
  s.obj_values = std::vector<double>{2.0, -1.0, 2.0};
  EXPECT_EQ(row_order(s).value(), (std::vector<size_t>{1, 0, 2}));
  s.sense = Sense::Max;
  EXPECT_EQ(row_order(s).value(), (std::vector<size_t>{0, 2, 1}));
}

// Feasibility outranks the objective. Row 1, with the worst objective 9, comes first because it
// alone is feasible. Rows 2 and 0 then follow by objective, 0.0 before 1.0.
TEST(RowOrderTest, FeasibleBeforeBetterObjective) {
  Solution s = with_counts({1, 1, 1});
  s.obj_values = std::vector<double>{1.0, 9.0, 0.0};
  s.feasible = FlagList{0, 1, 0};
  EXPECT_EQ(row_order(s).value(), (std::vector<size_t>{1, 2, 0}));
}

// A NaN objective does not decide the order; raw energy is compared next, then count.
TEST(RowOrderTest, NaNObjectivePassesToEnergyThenCount) {
  Solution s = with_counts({1, 5});
  s.obj_values = std::vector<double>{kNaN, 1.0};
  s.raw_energies = std::vector<double>{2.0, 3.0};
  EXPECT_EQ(row_order(s).value(), (std::vector<size_t>{0, 1}));  // raw energy 2 < 3 under Min
  s.raw_energies = std::vector<double>{3.0, 3.0};
  EXPECT_EQ(row_order(s).value(), (std::vector<size_t>{1, 0}));  // count decides
}

// A solution without columns has no samples and yields an empty order, not an error.
TEST(RowOrderTest, NoColumnsIsEmpty) { EXPECT_TRUE(row_order(Solution{}).value().empty()); }

// Builds the reference order with a stable sort on objective ascending, then count descending.
// Equal keys must keep index order across all 1000 rows.
TEST(RowOrderTest, LargeInputIsStableByKeys) {
  std::vector<uint64_t> counts(1000);
  std::vector<double> obj(1000);
  for (size_t i = 0; i < counts.size(); ++i) {
    counts[i] = i % 7;
    obj[i] = static_cast<double>(i % 5);
  }
  Solution s = with_counts(counts);
  s.obj_values = obj;
  std::vector<size_t> expected(counts.size());
  std::iota(expected.begin(), expected.end(), size_t{0});
  std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
    return obj[a] != obj[b] ? obj[a] < obj[b] : counts[a] > counts[b];
  });
  EXPECT_EQ(row_order(s).value(), expected);
}

// With every third objective NaN, the result must still hold each index from 0 to 499 exactly
// once. Sorting it and comparing with the identity checks this.
TEST(RowOrderTest, ManyNaNKeysStillGiveAPermutation) {
  std::vector<uint64_t> counts(500);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = (i * 7919) % 13;
  Solution s = with_counts(counts);
  s.obj_values = std::vector<double>(500);
  for (size_t i = 0; i < 500; ++i) (*s.obj_values)[i] = i % 3 == 0 ? kNaN : double(i % 11);
  std::vector<size_t> order = row_order(s).value();
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
}

}  // namespace
}  // namespace ov
