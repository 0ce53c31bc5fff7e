// Tests of the polled vector copy: equal to a plain copy, for flat items and others, stopped at
// every poll of a long one; and of the release weighted by item.
#include "core/utils/polled_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

TEST(PolledCopyTest, CopiesEqualPlainCopiesAndStopAtEveryPoll) {
  std::vector<uint32_t> flat(1'000'003);
  for (size_t k = 0; k < flat.size(); ++k) flat[k] = static_cast<uint32_t>(k * 7919);
  std::vector<std::string> names;
  for (int k = 0; k < 50'000; ++k) names.push_back(std::string(k % 40, 'n') + std::to_string(k));
  const auto [flat_copy, flat_polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll;
    return polled_copy(flat, poll);
  });
  EXPECT_GT(flat_polls, 1);
  EXPECT_TRUE(*flat_copy == flat);
  const auto [name_copy, name_polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll;
    return polled_copy(names, poll);
  });
  EXPECT_GT(name_polls, 1);
  EXPECT_TRUE(*name_copy == names);
  // A short vector is copied whole, without asking.
  testing::InterruptAfter stop(1);
  InterruptPoll poll;
  EXPECT_TRUE(polled_copy(std::vector<int>{1, 2, 3}, poll).value() == (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

TEST(PolledCopyTest, ReleaseStepsByEachItemsWeight) {
  const std::vector<std::vector<int>> lists(100, std::vector<int>(4096, 7));
  std::vector<std::vector<int>> items;
  const auto release = [&]() -> Result<size_t> {
    items = lists;
    InterruptPoll poll;
    OV_TRY(polled_release(items, poll, [](const auto& list) { return 1 + list.size(); }));
    return items.size();
  };
  const auto [left, polls] = testing::stop_at_every_poll(release, [&] {
    EXPECT_TRUE(std::equal(items.begin(), items.end(), lists.begin())) << "the first ones left";
  });
  EXPECT_EQ(*left, 0u);
  // About a poll per list, where a step of one per list would ask none.
  EXPECT_GE(polls, 99);
}

}  // namespace
}  // namespace ov
