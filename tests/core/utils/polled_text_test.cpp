// Tests of a long text's growth between polls: it keeps what it held, and a stop leaves it in its
// old room.
#include "core/utils/polled_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

TEST(PolledTextTest, ALongTextGrowsBetweenPollsOrStaysAsItWas) {
  std::string text;
  for (int k = 0; text.size() < 3'000'000; ++k) text += std::to_string(k) + ", ";
  text.shrink_to_fit();
  const std::string original = text;
  const size_t capacity = text.capacity();
  const auto [grown, polls] = testing::stop_at_every_poll(
      [&]() -> Result<size_t> {
        InterruptPoll poll;
        OV_TRY(reserve_text(text, 10, poll));
        return text.capacity();
      },
      [&] {
        EXPECT_TRUE(text == original);
        EXPECT_EQ(text.capacity(), capacity);
      });
  EXPECT_GT(polls, 1);
  EXPECT_GE(*grown, 2 * capacity);
  EXPECT_TRUE(text == original);
}

}  // namespace
}  // namespace ov
