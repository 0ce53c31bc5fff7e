// Tests of the samples text, value rows and pair lookups, on sound and on short columns.
#include "core/solution/sample_listing.hpp"

#include <gtest/gtest.h>

#include <iterator>

namespace ov {
namespace {

Solution two_samples() {
  Solution s;
  EXPECT_TRUE(s.add_binary_column("a", std::vector<double>{0, 1}, {}));
  s.add_real_column("b", std::vector<double>{1, 2.5});
  s.counts = {3, 1};
  return s;
}

TEST(SampleListingTest, TextRowsAndPairs) {
  const Solution s = two_samples();
  // Each row is listed as its values, binary as an integer and real with a fraction, followed by
  // its count. With no rows, a blank line sits between the braces.
  EXPECT_EQ(*samples_text(s), "{\n  [0, 1.0]: 3,\n  [1, 2.5]: 1\n}");
  EXPECT_EQ(*samples_text(Solution{}), "{\n\n}");
  const auto rows = *sample_rows(s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1],
            (std::vector<SampleValue>{SampleValue::of_binary(1), SampleValue::of_real(2.5)}));
  EXPECT_TRUE(sample_rows(Solution{})->empty());

  const PairLookup hit = lookup_pair(s, 1, 0);
  EXPECT_EQ(hit.value, 1.0);
  // A position out of range gives no value but still reports the sample count and length.
  const PairLookup miss = lookup_pair(s, 0, 5);
  EXPECT_EQ(miss.num_samples, 2u);
  EXPECT_EQ(miss.sample_len, 2u);
  EXPECT_FALSE(miss.value.has_value());
}

TEST(SampleListingTest, ShortColumnsAndCounts) {
  Solution s = two_samples();
  s.counts = {3};
  // The rows listed are limited by the length of counts.
  EXPECT_EQ(*samples_text(s), "{\n  [0, 1.0]: 3\n}") << "only rows that have a count";
  // Replaces the second column, b, with a single value.
  std::next(s.samples.begin()).value() = SampleColumn(ColumnKind::Real, {1.0});
  s.counts = {3, 1};
  EXPECT_EQ(samples_text(s).error().display(), "index out of bounds: 1, column 'b' length is 1");
  EXPECT_EQ(sample_rows(s).error().kind(), ErrorKind::IndexOutOfBounds);
  // A lookup past the short column gives no value rather than an error.
  const PairLookup gap = lookup_pair(s, 1, 1);
  EXPECT_EQ(gap.num_samples, 2u);
  EXPECT_FALSE(gap.value.has_value());
}

}  // namespace
}  // namespace ov
