// Tests of solution equality: which differences count, and its one-sided result maps.
#include <gtest/gtest.h>

#include <limits>

#include "core/solution/solution.hpp"

namespace ov {
namespace {

Solution base() {
  Solution s;
  EXPECT_TRUE(s.add_binary_column("x", std::vector<double>{1, 0}, {}));
  // The -0.0 here is matched against 0.0 in the reordered copy.
  s.add_real_column("y", std::vector<double>{0.5, -0.0});
  s.counts = {1, 2};
  s.obj_values = std::vector<double>{1.0, 2.0};
  s.constraints["c1"] = {1, 0};
  return s;
}

TEST(SolutionEqualityTest, Rules) {
  const Solution a = base();
  EXPECT_TRUE(solution_equals(a, a).value());

  Solution reordered;
  reordered.add_real_column("y", std::vector<double>{0.5, 0.0});
  ASSERT_TRUE(reordered.add_binary_column("x", std::vector<double>{1, 0}, {}));
  reordered.counts = a.counts;
  reordered.obj_values = a.obj_values;
  reordered.constraints = a.constraints;
  EXPECT_TRUE(solution_equals(a, reordered).value()) << "column order and -0.0 do not matter";

  Solution extra = base();
  extra.constraints["c2"] = {1, 1};
  // Equality is one-sided over constraints: each of a's names must match in extra, but not the
  // other way round. extra's c2 makes the reverse comparison false.
  EXPECT_TRUE(solution_equals(a, extra).value());
  EXPECT_FALSE(solution_equals(extra, a).value());

  Solution empty_feasible = base();
  empty_feasible.feasible = FlagList{};
  EXPECT_TRUE(solution_equals(a, empty_feasible).value());
  Solution empty_raw = base();
  empty_raw.raw_energies = std::vector<double>{};
  EXPECT_FALSE(solution_equals(a, empty_raw).value());

  Solution nan = base();
  nan.obj_values->at(0) = std::numeric_limits<double>::quiet_NaN();
  // NaN never equals NaN, so this solution is not equal to itself.
  EXPECT_FALSE(solution_equals(nan, nan).value());

  Solution other_kind = base();
  // Replaces x with a real column holding the same values; the kind alone makes the solutions
  // unequal.
  other_kind.add_real_column("x", std::vector<double>{1, 0});
  EXPECT_FALSE(solution_equals(a, other_kind).value());
  Solution other_sense = base();
  other_sense.sense = Sense::Max;
  EXPECT_FALSE(solution_equals(a, other_sense).value());
  Solution timed = base();
  // Present timing against absent timing is unequal; two default timings are equal.
  timed.timing = Timing{};
  EXPECT_FALSE(solution_equals(a, timed).value());
  EXPECT_TRUE(solution_equals(timed, timed).value());
}

}  // namespace
}  // namespace ov
