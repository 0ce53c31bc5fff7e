// Tests of filtering by a predicate and by feasibility.
#include "core/solution/predicate_filter.hpp"

#include <gtest/gtest.h>

#include "../../base/interrupt_scope.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {
namespace {

// Real column r with 1, 2, 3, counts 1, 2, 3, feasible flags 1, 0, 1 and a total-only timing,
// wrapped in a handle.
SolutionHandle three_rows() {
  Solution s;
  s.add_real_column("r", std::vector<double>{1.0, 2.0, 3.0});
  s.counts = {1, 2, 3};
  s.feasible = FlagList{1, 0, 1};
  s.timing = Timing::from_total(1.0);
  return SolutionHandle::make(std::move(s));
}

TEST(PredicateFilterTest, AsksEveryRowOfAPrivateCopy) {
  const SolutionHandle handle = three_rows();
  std::vector<SolutionHandle> seen;
  const Solution kept =
      *filter_by(handle, [&](const SolutionHandle& copy, size_t row) -> Result<bool> {
        seen.push_back(copy);
        // No lock is held: the predicate may write the original.
        handle.write()->counts[row] += 10;
        // Reads r from the copy the predicate received, and keeps every row except the one where r
        // is 2.0.
        return SampleView{&*copy.read(), row}.value_of("r").value() != 2.0;
      });
  EXPECT_EQ(kept.samples.at("r"), SampleColumn(ColumnKind::Real, {1.0, 3.0}));
  // The +10 writes went to the original handle, so counts taken from the copy stay 1 and 3.
  EXPECT_EQ(kept.counts, (std::vector<uint64_t>{1, 3})) << "the copy, not the written original";
  EXPECT_EQ(kept.timing, handle.read()->timing);
  ASSERT_EQ(seen.size(), 3u);
  // The predicate gets a different handle from the original.
  EXPECT_FALSE(seen[0].same(handle));
  // Even after three writes to the original, the copy still holds its first counts.
  EXPECT_EQ(seen[2].read()->counts, (std::vector<uint64_t>{1, 2, 3})) << "views keep the old state";
}

TEST(PredicateFilterTest, StopsAtTheFirstError) {
  int calls = 0;
  const Result<Solution> r =
      filter_by(three_rows(), [&](const SolutionHandle&, size_t row) -> Result<bool> {
        ++calls;
        if (row == 1) return fail(Error::computation("TypeError: no"));
        return true;
      });
  // Row 0 passes and row 1 fails, so row 2 is never asked and the error comes back as it was
  // given.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.error().display(), "error during computation: TypeError: no");

  int none = 0;
  const Solution empty =
      *filter_by(SolutionHandle::make(), [&](const SolutionHandle&, size_t) -> Result<bool> {
        ++none;
        return true;
      });
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(empty.counts.empty());
}

TEST(PredicateFilterTest, StopsAtEveryPollBetweenRows) {
  Solution s;
  s.add_real_column("r", std::vector<double>(3000, 1.0));
  s.counts.assign(3000, 1);
  const SolutionHandle handle = SolutionHandle::make(std::move(s));
  // Keeps the even rows of 3000, so 1500 remain.
  const auto run = [&] {
    return filter_by(
        handle, [](const SolutionHandle&, size_t row) -> Result<bool> { return row % 2 == 0; });
  };
  const auto [kept, polls] =
      testing::stop_at_every_poll(run, [&] { EXPECT_EQ(handle.read()->counts.size(), 3000u); });
  // Once let through, the stopped run gives the same 1500 rows as an unstopped one.
  EXPECT_EQ(kept->counts.size(), 1500u);
  // The rows are polled between, not only the copy and the filtering around them.
  EXPECT_GE(polls, 3000 * 16 / kInterruptPollInterval);
}

TEST(PredicateFilterTest, Feasible) {
  // Keeps the rows flagged feasible, 0 and 2, whose counts are 1 and 3.
  EXPECT_EQ(filter_feasible(*three_rows().read())->counts, (std::vector<uint64_t>{1, 3}));
  Solution unevaluated;
  EXPECT_EQ(filter_feasible(unevaluated).error().display(),
            "error during computation: no feasible information on solution, evaluate first.");
  Solution uneven = *three_rows().read();
  // Two feasible flags against three rows.
  uneven.feasible->pop_back();
  EXPECT_EQ(filter_feasible(uneven).error().display(),
            "error during computation: The mask's length does not match the number of samples");
}

}  // namespace
}  // namespace ov
