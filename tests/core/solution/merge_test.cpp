// Tests of joining solutions.
#include "core/solution/merge.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Builds a solution with binary x and real y, count 1, raw energy 1.0 and constraint c set on
// every row, and a timing of qpu 0.5 with total 1.5. With reversed set, y is added before x, so
// the column order differs while the names match.
Solution part(std::vector<double> x, std::vector<double> y, bool reversed = false) {
  Solution s;
  const size_t n = x.size();
  if (reversed) {
    s.add_real_column("y", y);
    // Binary values are checked on adding and may be refused, hence the EXPECT_TRUE.
    EXPECT_TRUE(s.add_binary_column("x", x, {}));
  } else {
    EXPECT_TRUE(s.add_binary_column("x", x, {}));
    s.add_real_column("y", y);
  }
  s.counts.assign(n, 1);
  s.raw_energies = std::vector<double>(n, 1.0);
  s.constraints["c"] = FlagList(n, 1);
  s.timing = Timing::from_lists({{"qpu", {0.5}}}, 1.5);
  return s;
}

TEST(MergeTest, JoinsInOrderAndMergesSamples) {
  // Rows (1, 2.0) and (1, 3.0), with columns in y, x order.
  Solution second = part({1, 1}, {2.0, 3.0}, true);
  second.counts = {4, 5};
  second.timing = Timing::from_lists({{"solve", {1.0}}, {"qpu", {0.25}}}, 2.0);
  // The first input has (0, 1.0) and (1, 2.0) with counts 1 and 1. Joining appends the second's
  // rows. Equal rows then merge: (1, 2.0) gets 1 + 4 = 5, giving counts 1, 5, 5.
  const Solution s =
      *merge_solutions({part({0, 1}, {1.0, 2.0}), second}, std::nullopt, std::nullopt);
  // The result takes the first input's column order, not the reversed order of the second.
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.samples.at("y"), SampleColumn(ColumnKind::Real, {1.0, 2.0, 3.0}));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>{1, 5, 5})) << "(1, 2.0) met twice";
  EXPECT_EQ(s.constraints.at("c"), (FlagList{1, 1, 1}));
  // Totals add up, 1.5 + 2.0; each name's durations join in input order.
  EXPECT_EQ(s.timing->total, 3.5);
  EXPECT_EQ(s.timing->durations("qpu"), (std::vector<double>{0.5, 0.25}));
  // qpu comes first because the first input has it, and solve is added after it.
  EXPECT_EQ((s.timing->timings.begin() + 1)->first, "solve");
}

// Hundreds of inputs, their lists together past the piece that grows between polls: every row
// joins in input order.
TEST(MergeTest, ManyInputsJoinInOrder) {
  // 300 inputs of 256 rows give 76800 rows in all.
  constexpr size_t kInputs = 300, kRows = 256;
  std::vector<Solution> inputs;
  std::vector<double> y;
  std::vector<uint64_t> counts;
  for (size_t k = 0; k < kInputs; ++k) {
    std::vector<double> values(kRows);
    // Every y value k * 256 + r is distinct, so no rows merge and the joined order can be checked
    // directly.
    for (size_t r = 0; r < kRows; ++r) values[r] = static_cast<double>(k * kRows + r);
    Solution s = part(std::vector<double>(kRows, 0.0), values);
    // Counts k + r differ from row to row, so a row out of order would show up in the counts.
    for (size_t r = 0; r < kRows; ++r) s.counts[r] = k + r;
    s.raw_energies = values;
    y.insert(y.end(), values.begin(), values.end());
    counts.insert(counts.end(), s.counts.begin(), s.counts.end());
    inputs.push_back(std::move(s));
  }
  const Solution s = *merge_solutions(std::move(inputs), std::nullopt, std::nullopt);
  EXPECT_EQ(s.samples.at("y"), SampleColumn(ColumnKind::Real, y));
  EXPECT_EQ(s.counts, counts);
  EXPECT_EQ(s.raw_energies, y);
  EXPECT_EQ(s.constraints.at("c"), FlagList(kInputs * kRows, 1));
  // Each input adds one qpu duration, so there are 300 of them.
  EXPECT_EQ(s.timing->durations("qpu"), std::vector<double>(kInputs, 0.5));
}

TEST(MergeTest, MissingListsAndUnevenNamesDrop) {
  // The second input has no raw energies and no timing, and has constraint d instead of c.
  Solution second = part({1}, {9.0});
  second.raw_energies.reset();
  second.timing.reset();
  second.constraints = {{"d", FlagList{0}}};
  const Solution s = *merge_solutions({part({0}, {1.0}), second}, std::nullopt, std::nullopt);
  // A list that any input lacks is dropped from the result instead of being padded.
  EXPECT_FALSE(s.raw_energies.has_value());
  EXPECT_FALSE(s.timing.has_value());
  EXPECT_TRUE(s.constraints.empty()) << "c and d would each hold one flag for two samples";
  // Once the partial lists are dropped, no list the result keeps is shorter or longer than its
  // rows.
  EXPECT_FALSE(s.first_length_mismatch().has_value());
}

TEST(MergeTest, Refusals) {
  Solution max = part({1}, {1.0});
  max.sense = Sense::Max;
  // Only the sense differs here, and that alone refuses the merge.
  EXPECT_EQ(merge_solutions({part({0}, {1.0}), max}, std::nullopt, std::nullopt).error().display(),
            "unsupported operation: solutions with different sense cannot be merged.");
  // This input has a single real column x, against part's two columns x and y.
  Solution other;
  other.add_real_column("x", std::vector<double>{1.0});
  EXPECT_EQ(
      merge_solutions({part({0}, {1.0}), other}, std::nullopt, std::nullopt).error().display(),
      "unsupported operation: solutions with different variables cannot be merged.");
  // As many columns, one of another name: the names are compared as sets, not counted.
  Solution renamed = part({1}, {1.0});
  // This leaves renamed with x and z: two columns, as part has, but a different set of names.
  ASSERT_TRUE(renamed.samples.take("y"));
  renamed.add_real_column("z", std::vector<double>{1.0});
  EXPECT_EQ(
      merge_solutions({part({0}, {1.0}), renamed}, std::nullopt, std::nullopt).error().display(),
      "unsupported operation: solutions with different variables cannot be merged.");
  // Same names, but x is real where part's x is binary; the error names the kind it met.
  Solution kinds;
  kinds.add_real_column("x", std::vector<double>{1.0});
  kinds.add_real_column("y", std::vector<double>{1.0});
  EXPECT_EQ(
      merge_solutions({part({0}, {1.0}), kinds}, std::nullopt, std::nullopt).error().display(),
      "invalid data type: real");
  // An empty column of another kind joins.
  Solution empty;
  // An integer x against a binary x is accepted when the column holds no values.
  ASSERT_TRUE(empty.add_integer_column("x", std::vector<double>{}, {}));
  empty.add_real_column("y", std::vector<double>{});
  EXPECT_TRUE(merge_solutions({part({0}, {1.0}), empty}, std::nullopt, std::nullopt).has_value());
}

TEST(MergeTest, NothingAndAModel) {
  const EnvHandle env = Environment::create();
  (void)Environment::add_variable(env, "x", Vtype::Binary, std::nullopt).value();
  (void)Environment::add_variable(env, "y", Vtype::Real, std::nullopt).value();
  // The model is over binary x and real y, with sense Max.
  const ModelHandle model = ModelHandle::make(Model::create(std::nullopt, Sense::Max, env));
  // With no inputs the result has no rows, and no objective values even though a model is given.
  const Solution none = *merge_solutions({}, model, std::nullopt);
  EXPECT_TRUE(none.counts.empty());
  EXPECT_FALSE(none.obj_values.has_value());
  // With a model, the merged rows are evaluated, giving one objective value for the one row.
  const Solution evaluated = *merge_solutions({part({0}, {1.0})}, model, std::nullopt);
  EXPECT_EQ(evaluated.sense, Sense::Min) << "the inputs' sense, not the model's";
  EXPECT_EQ(*evaluated.obj_values, std::vector<double>{0.0});
  // A tolerance of 2.0 is refused as InvalidTolerance.
  EXPECT_EQ(merge_solutions({part({0}, {1.0})}, model, 2.0).error().kind(),
            ErrorKind::InvalidTolerance);
}

}  // namespace
}  // namespace ov
