// Tests of the polled vector copy: equal to a plain copy, for flat items and others, stopped at
// every poll of a long one.
#include "core/utils/polled_copy.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ov
