// Tests of the polled stable sort: the order of `std::stable_sort`, and a stop at every poll.
#include "core/utils/polled_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

// (key, position): equal keys show whether their input order is kept.
using Item = std::pair<int, int>;

bool by_key(const Item& a, const Item& b) { return a.first < b.first; }

std::vector<Item> items(int n, int (*key)(int)) {
  std::vector<Item> out;
  for (int i = 0; i < n; ++i) out.emplace_back(key(i), i);
  return out;
}

TEST(PolledSortTest, OrdersAsStableSort) {
  struct Case {
    const char* label;
    std::vector<Item> input;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one", items(1, [](int) { return 3; })},
      {"repeated keys across runs", items(20000, [](int i) { return (i * 7919) % 97; })},
      {"ascending", items(9000, [](int i) { return i; })},
      {"descending", items(9000, [](int i) { return -i; })},
      {"one past a run", items(4097, [](int i) { return (i * 31) % 1000; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Item> expected = c.input;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    std::vector<Item> got = c.input;
    InterruptPoll poll;
    ASSERT_TRUE(polled_stable_sort(got, by_key, poll));
    EXPECT_EQ(got, expected);
  }
}

TEST(PolledSortTest, StopsAtEveryPoll) {
  const std::vector<Item> input = items(50000, [](int i) { return (i * 7919) % 1013; });
  std::vector<Item> expected = input;
  std::stable_sort(expected.begin(), expected.end(), by_key);
  const auto [sorted, polls] = testing::stop_at_every_poll([&]() -> Result<std::vector<Item>> {
    std::vector<Item> list = input;
    InterruptPoll poll;
    OV_TRY(polled_stable_sort(list, by_key, poll));
    return list;
  });
  EXPECT_EQ(*sorted, expected);
  EXPECT_GT(polls, 5);
}

// No piece between two steps handles more than a run: the last merge of two halves would
// otherwise be one pause as long as the whole input.
TEST(PolledSortTest, StepsBeforeEveryRunOfWork) {
  for (const bool ascending : {false, true}) {
    SCOPED_TRACE(ascending ? "ascending" : "shuffled");
    std::vector<Item> list = ascending ? items(50000, [](int i) { return i; })
                                       : items(50000, [](int i) { return (i * 7919) % 1013; });
    uint64_t largest = 0;
    uint64_t total = 0;
    ASSERT_TRUE(stepped_stable_sort(list, by_key, [&](uint64_t weight) -> Status {
      largest = std::max(largest, weight);
      total += weight;
      return {};
    }));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), by_key));
    EXPECT_LE(largest, 4096u);
    // Ordered input is only checked; otherwise the check ends at the first run, and the runs
    // and four merge passes handle every item once each.
    EXPECT_EQ(total, ascending ? 50000u : 4096u + 5 * 50000u);
  }
}

}  // namespace
}  // namespace ov
