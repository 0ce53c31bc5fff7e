// Tests of the walks over a solution's samples under the interrupt hook: each stops at every
// poll with `Interrupted`, leaves its inputs unchanged, and once let through gives what it gives
// without a hook; small solutions never ask.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../large_inputs.hpp"
#include "core/solution/merge.hpp"
#include "core/solution/predicate_filter.hpp"

namespace ov {
namespace {

// The bytes of a list, as text.
template <class T>
std::string bytes_of(const std::vector<T>& list) {
  // Copies the list's element storage byte for byte, so two lists compare by their bit patterns: a
  // NaN matches a NaN with the same bits, and -0.0 differs from 0.0.
  return std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(T));
}

// A solution's fields, for comparing two of them; the flag maps in name order.
std::string fields(const Solution& s) {
  // Builds one text from the sense, then each column's name, kind and raw values, so two solutions
  // compare as a single string and any difference in any field makes the strings differ.
  std::string out = std::to_string(static_cast<int>(s.sense)) + "|";
  for (const auto& [name, column] : s.samples) {
    out += name + ":" + std::to_string(static_cast<int>(column.kind()));
    // Takes size() * 8 bytes from each column's value storage, in the order the sample map
    // iterates, so column order counts here.
    out.append(reinterpret_cast<const char*>(column.values().data()), column.size() * 8);
  }
  out += "|" + bytes_of(s.counts);
  if (s.obj_values) out += "|" + bytes_of(*s.obj_values);
  if (s.feasible) out += "|" + bytes_of(*s.feasible);
  // Copying the constraints into a std::map puts them in name order, so the same flags added in a
  // different order give the same text.
  std::map<std::string, FlagList> flags(s.constraints.begin(), s.constraints.end());
  for (const auto& [name, list] : flags) out += name + bytes_of(list);
  return out;
}

// A named walk that returns its result as fields text or as an error, so a run under the hook can
// be compared with a plain run.
struct Operation {
  const char* name;
  std::function<Result<std::string>()> run;
};

// Passes an error through unchanged; otherwise applies f to the solution it holds.
template <class F>
Result<std::string> then(Result<Solution> result, F&& f) {
  if (!result) return std::unexpected(std::move(result).error());
  return f(*result);
}

// Every lambda captures s by reference, so the returned list must not outlive s.
std::vector<Operation> operations(const Solution& s) {
  return {
      {"aggregated",
       [&] {
         InterruptPoll poll;
         return then(s.aggregated(poll), fields);
       }},
      {"clone",
       [&] {
         InterruptPoll poll;
         return then(s.clone(poll), fields);
       }},
      {"aggregate in place",
       [&]() -> Result<std::string> {
         // Works on a clone so each run starts from the same rows and s itself is never
         // aggregated.
         Solution copy = s.clone();
         InterruptPoll poll;
         OV_TRY(copy.aggregate(poll));
         return fields(copy);
       }},
      {"filter", [&] { return then(s.filter(*s.feasible), fields); }},
      {"equals",
       [&]() -> Result<std::string> { return std::to_string(OV_TRY(solution_equals(s, s))); }},
      {"merge",
       [&] {
         std::vector<Solution> inputs;
         inputs.push_back(s.clone());
         inputs.push_back(s.clone());
         // Merges two clones of s, so the inputs always match in sense, variables and kinds.
         return then(merge_solutions(std::move(inputs), std::nullopt, std::nullopt), fields);
       }},
      {"merge shared",
       [&] {
         // Both entries are the same handle, so the shared merge reads one solution twice.
         const SolutionHandle handle = SolutionHandle::make(s.clone());
         const SolutionHandle inputs[] = {handle, handle};
         return then(merge_shared_solutions(inputs, std::nullopt, std::nullopt), fields);
       }},
      {"snapshot",
       [&]() -> Result<std::string> {
         const SolutionHandle handle = SolutionHandle::make(s.clone());
         // Snapshots a handle made from a clone and reads the snapshot's fields, leaving s
         // untouched.
         return fields(*OV_TRY(snapshot(handle)).read());
       }},
  };
}

TEST(SolutionInterruptTest, WalksStopAtEveryPollAndLeaveTheSolution) {
  const Solution s = testing::large_solution(40000, 12, 8, 3000);
  const std::string before = fields(s);
  for (const Operation& op : operations(s)) {
    SCOPED_TRACE(op.name);
    // The expected text comes from a run that is never stopped; value() fails the test if that
    // plain run errs.
    const std::string expected = op.run().value();
    // Each stop checks that s still gives its starting fields, so no walk changes its input
    // partway through.
    const auto [got, polls] =
        testing::stop_at_every_poll(op.run, [&] { EXPECT_TRUE(fields(s) == before); });
    EXPECT_TRUE(*got == expected);
    // At least one poll shows that a 40000-row solution reaches the hook in every walk.
    EXPECT_GT(polls, 0);
  }
}

TEST(SolutionInterruptTest, MergedCopyIsTheCopyMergedInPlace) {
  Solution s = testing::large_solution(2048, 5, 3, 32);
  InterruptPoll poll;
  // The copy made by aggregated() must match the same solution aggregated in place.
  const Solution merged = s.aggregated(poll).value();
  s.aggregate();
  EXPECT_EQ(fields(merged), fields(s));
  EXPECT_EQ(merged.num_samples(), 32u);
  EXPECT_EQ(merged.counts.front(), 2u * 64);
}

TEST(SolutionInterruptTest, SmallSolutionsNeverAsk) {
  const Solution s = testing::large_solution(20, 3, 2, 7);
  testing::InterruptAfter stop(1);
  for (const Operation& op : operations(s)) EXPECT_TRUE(op.run()) << op.name;
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
