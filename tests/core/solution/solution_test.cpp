// Tests of merging, filtering, value access and sample texts of solutions.
#include "core/solution/solution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "core/environment/var_ref.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Samples (1, 0), (0, 1), (1, 0), (1, 0) with counts 2, 3, 4, 5 and every optional list.
Solution four_samples() {
  Solution s;
  EXPECT_TRUE(s.add_binary_column("x", std::vector<double>{1, 0, 1, 1}, {}));
  EXPECT_TRUE(s.add_binary_column("y", std::vector<double>{0, 1, 0, 0}, {}));
  s.counts = {2, 3, 4, 5};
  s.raw_energies = std::vector<double>{-1.0, -2.0, -3.0, -4.0};
  s.obj_values = std::vector<double>{10.0, 20.0, 30.0, 40.0};
  s.feasible = FlagList{1, 0, 0, 0};
  s.constraints["c0"] = {1, 1, 0, 0};
  s.variable_bounds["x"] = {1, 0, 1, 0};
  s.sense = Sense::Max;
  return s;
}

TEST(AggregateTest, MergesIntoFirstOccurrence) {
  Solution s = four_samples();
  // Rows 0, 2 and 3 are all (1, 0), so they merge into row 0 with count 2 + 4 + 5 = 11. Every
  // other list keeps row 0's entry.
  s.aggregate();
  EXPECT_EQ(s.samples.at("x").values()[0], 1.0);
  EXPECT_EQ(s.num_samples(), 2u);
  EXPECT_EQ(s.samples.at("y"), SampleColumn(ColumnKind::Binary, {0, 1}));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>{11, 3}));
  EXPECT_EQ(*s.raw_energies, (std::vector<double>{-1.0, -2.0}));
  EXPECT_EQ(*s.obj_values, (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(*s.feasible, (FlagList{1, 0}));
  EXPECT_EQ(s.constraints.at("c0"), (FlagList{1, 1}));
  EXPECT_EQ(s.variable_bounds.at("x"), (FlagList{1, 0}));
  EXPECT_EQ(s.sense, Sense::Max);
}

TEST(AggregateTest, CountsSaturateInsteadOfWrapping) {
  Solution s;
  s.add_real_column("r", std::vector<double>{1.0, 1.0, 1.0});
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // max - 1 + 5 would wrap, so the sum stops at max, and the last + 1 leaves it there.
  s.counts = {max - 1, 5, 1};
  s.aggregate();
  EXPECT_EQ(s.counts, std::vector<uint64_t>{max});
}

TEST(TotalCountTest, SaturatesAsMergedCountsDo) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const std::pair<std::vector<uint64_t>, uint64_t> cases[] = {
      {{}, 0}, {{3, 4}, 7}, {{max - 2, 2}, max}, {{max, 2}, max}, {{max, 0, max}, max}};
  for (const auto& [counts, total] : cases) {
    Solution s;
    s.counts = counts;
    EXPECT_EQ(s.total_count(), total);
  }
}

TEST(AggregateTest, SignedZerosDifferAndNaNsMatch) {
  Solution s;
  // 0.0 and -0.0 are different samples, but NaN and -NaN merge. That gives 0.0 with count 2 (rows
  // 0 and 4), -0.0 with count 1 and NaN with count 2.
  s.add_real_column("r", std::vector<double>{0.0, -0.0, kNaN, -kNaN, 0.0});
  s.counts = {1, 1, 1, 1, 1};
  s.aggregate();
  ASSERT_EQ(s.num_samples(), 3u);
  EXPECT_FALSE(std::signbit(s.samples.at("r").values()[0]));
  EXPECT_TRUE(std::signbit(s.samples.at("r").values()[1]));
  EXPECT_TRUE(std::isnan(s.samples.at("r").values()[2]));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>{2, 1, 2}));
}

TEST(AggregateTest, NothingToMergeChangesNothing) {
  Solution distinct;
  distinct.add_real_column("r", std::vector<double>{1.0, 2.0});
  distinct.counts = {1, 1};
  // A copy of the solution before aggregating, to compare against.
  Solution before = distinct;
  distinct.aggregate();
  EXPECT_EQ(distinct.samples, before.samples);
  EXPECT_EQ(distinct.counts, before.counts);

  Solution no_columns;
  no_columns.counts = {4, 4, 4};
  // With no columns, the rows are not merged and the counts stay as they were.
  no_columns.aggregate();
  EXPECT_EQ(no_columns.counts, (std::vector<uint64_t>{4, 4, 4}));
}

TEST(FilterTest, KeepsSelectedSamplesAndCopiesTheRest) {
  Solution s = four_samples();
  s.timing = Timing{};
  s.timing->total = 1.5;
  // The mask keeps rows 1 and 3.
  const Result<Solution> kept = s.filter(FlagList{0, 1, 0, 1});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(kept->samples.at("x"), SampleColumn(ColumnKind::Binary, {0, 1}));
  EXPECT_EQ(kept->counts, (std::vector<uint64_t>{3, 5}));
  EXPECT_EQ(*kept->raw_energies, (std::vector<double>{-2.0, -4.0}));
  EXPECT_EQ(*kept->obj_values, (std::vector<double>{20.0, 40.0}));
  EXPECT_EQ(*kept->feasible, (FlagList{0, 0}));
  EXPECT_EQ(kept->constraints.at("c0"), (FlagList{1, 0}));
  EXPECT_EQ(kept->variable_bounds.at("x"), (FlagList{0, 0}));
  // Timing is copied whole, not filtered.
  EXPECT_EQ(kept->timing, s.timing);
  EXPECT_EQ(kept->sense, Sense::Max);
}

TEST(FilterTest, AllFalseAndAbsentLists) {
  Solution s;
  s.add_real_column("r", std::vector<double>{1.0, 2.0});
  s.counts = {1, 1};
  // An all-false mask keeps the column with zero rows, and lists that were absent stay absent.
  const Result<Solution> none = s.filter(FlagList{0, 0});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->samples.size(), 1u);
  EXPECT_TRUE(none->samples.at("r").empty());
  EXPECT_FALSE(none->raw_energies.has_value());
  EXPECT_FALSE(none->obj_values.has_value());
  EXPECT_FALSE(none->feasible.has_value());
  EXPECT_FALSE(none->timing.has_value());
}

TEST(FilterTest, MaskLengthMustMatch) {
  const Solution s = four_samples();
  // A mask one longer and a mask one shorter are both refused.
  for (const FlagList& mask : {FlagList{1, 1, 1, 1, 1}, FlagList{1, 1, 1}}) {
    const Result<Solution> r = s.filter(mask);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "error during computation: The mask's length does not match the number of samples");
  }
}

TEST(SampleAccessTest, ValuesAndErrorTexts) {
  Solution s;
  ASSERT_TRUE(s.add_spin_column("s", std::vector<double>{1, -1, 1, 1, -1}, {}));
  s.add_real_column("r", std::vector<double>{0.5, 1.0, 2.0, 3.0, 4.0});
  // The first index is the row and the second the column: row 1 of s is -1.
  EXPECT_EQ(*s.sample_value(1, 0), SampleValue::of_spin(-1));
  EXPECT_EQ(*s.sample_value_by_name(0, "r"), SampleValue::of_real(0.5));

  struct Case {
    Result<SampleValue> result;
    const char* message;
  };
  // The row is checked before the column, so (5, 9) reports the row; by name, the row is checked
  // before the name is looked up.
  const Case cases[] = {
      {s.sample_value(0, 2), "index out of bounds: 2, sample length is 2"},
      {s.sample_value(5, 0), "index out of bounds: 5, number of samples is 5"},
      {s.sample_value(5, 9), "index out of bounds: 5, number of samples is 5"},
      {Solution{}.sample_value(0, 0), "index out of bounds: 0, number of samples is 0"},
      {s.sample_value_by_name(5, "r"), "index out of bounds: 5, is 5"},
      {s.sample_value_by_name(5, "nope"), "index out of bounds: 5, is 5"},
      {s.sample_value_by_name(0, "nope"), "variable does not exist: nope"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.message;
    EXPECT_EQ(c.result.error().display(), c.message);
  }
  EXPECT_EQ(s.sample_value(0, 2).error().kind(), ErrorKind::IndexOutOfBounds);

  const EnvHandle env = Environment::create();
  const VarRef r = Environment::add_variable(env, "r", Vtype::Real, std::nullopt).value();
  // A VarRef is looked up by its name, r, from its own environment; index 7 is not in it.
  EXPECT_EQ(*s.sample_value(2, r), SampleValue::of_real(2.0));
  EXPECT_EQ(s.sample_value(2, VarRef(env, 7)).error().display(), "variable does not exist: 7");
}

TEST(SampleAccessTest, SampleTexts) {
  Solution s;
  ASSERT_TRUE(s.add_binary_column("b", std::vector<double>{1}, {}));
  ASSERT_TRUE(s.add_spin_column("s", std::vector<double>{-1}, {}));
  s.add_real_column("r", std::vector<double>{2.5});
  // Each value is written in its kind's text, as in SampleValue::text.
  EXPECT_EQ(s.sample_texts(0), "[1, -1, 2.5]");
  EXPECT_EQ(Solution{}.sample_texts(0), "[]");
}

TEST(SampleViewTest, ValueOfAndResults) {
  const Solution s = four_samples();
  const SampleView view{&s, 1};
  // View of row 1, where y is 1.
  EXPECT_EQ(*view.value_of("y"), 1.0);
  EXPECT_EQ(view.value_of("z").error().display(), "variable does not exist: z");

  const ResultView result{&s, 2};
  // Row 2 holds count 4, objective 30, raw energy -3, not feasible, c0 unset and bound x set.
  EXPECT_EQ(*result.count(), 4u);
  EXPECT_EQ(*result.obj_value(), 30.0);
  EXPECT_EQ(*result.raw_energy(), -3.0);
  EXPECT_EQ(*result.feasible(), false);
  EXPECT_EQ((*result.constraints())->at("c0"), false);
  EXPECT_EQ((*result.variable_bounds())->at("x"), true);
  const Solution bare;
  // An absent list reads as a success holding no value, not as an error.
  EXPECT_FALSE((ResultView{&bare, 0}.obj_value()->has_value()));
  EXPECT_FALSE((ResultView{&bare, 0}.constraints()->has_value()));
}

// Lists shorter than the columns, as a solution may hold them when a view outlives a change:
// every read past a list's end is an error, never a read past its storage.
TEST(SampleViewTest, ReadsBeyondShortListsAreErrors) {
  Solution s = four_samples();
  // After this, counts has 2 entries, obj_values 3, feasible 1, c0 2, x 4 rows and y 2 rows.
  s.counts.resize(2);
  s.obj_values->resize(3);
  s.feasible->resize(1);
  s.constraints["c0"].resize(2);
  s.samples.begin().value() = SampleColumn(ColumnKind::Binary, {1, 0, 1, 1});
  std::next(s.samples.begin()).value() = SampleColumn(ColumnKind::Binary, {0, 1});

  const ResultView row3{&s, 3};
  EXPECT_EQ(row3.count().error().display(), "index out of bounds: 3, counts length is 2");
  EXPECT_EQ(row3.obj_value().error().display(), "index out of bounds: 3, obj_values length is 3");
  EXPECT_EQ(row3.feasible().error().display(), "index out of bounds: 3, feasible length is 1");
  EXPECT_EQ(row3.constraints().error().kind(), ErrorKind::IndexOutOfBounds);
  // raw_energies was not shortened, so row 3 still reads.
  EXPECT_EQ(*row3.raw_energy(), -4.0);

  const SampleView view{&s, 3};
  EXPECT_EQ(view.value_of("y").error().display(), "index out of bounds: 3, column 'y' length is 2");
  // x still has four rows, so its row 3 reads even though y's does not.
  EXPECT_EQ(*view.value_of("x"), 1.0);
  // at(1) is column y by position, so it gives the same error as by name.
  EXPECT_EQ(view.at(1).error().display(), "index out of bounds: 3, column 'y' length is 2");
  EXPECT_EQ(view.at(std::string_view("y")).error().kind(), ErrorKind::IndexOutOfBounds);
  EXPECT_EQ(view.text().error().kind(), ErrorKind::IndexOutOfBounds);
  EXPECT_EQ(view.entries().error().kind(), ErrorKind::IndexOutOfBounds);

  const SampleView first{&s, 1};
  // Row 1 is within every list, so its text and entries succeed.
  EXPECT_EQ(*first.text(), "[0, 1]");
  const auto entries = *first.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].first, "y");
  EXPECT_EQ(entries[1].second, SampleValue::of_binary(1));
}

}  // namespace
}  // namespace ov
