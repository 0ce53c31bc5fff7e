// The interrupt hook: installation, the check and the polling counter.
#include "base/interrupt.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

int g_calls = 0;
int g_stop_after = 0;  // the hook answers true from this call on (0: never)

bool counting_hook() noexcept {
  ++g_calls;
  return g_stop_after != 0 && g_calls >= g_stop_after;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_stop_after = 0;
    previous_ = set_interrupt_hook(&counting_hook);
  }
  void TearDown() override { set_interrupt_hook(previous_); }
  InterruptHook previous_ = nullptr;
};

TEST_F(InterruptTest, CheckAsksTheHook) {
  EXPECT_TRUE(check_interrupt().has_value());
  g_stop_after = 2;
  const Status stopped = check_interrupt();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind(), ErrorKind::Interrupted);
  EXPECT_EQ(stopped.error().display(), "interrupted");
}

TEST_F(InterruptTest, NoHookNeverStops) {
  set_interrupt_hook(nullptr);
  EXPECT_TRUE(check_interrupt().has_value());
  EXPECT_EQ(g_calls, 0);
}

TEST_F(InterruptTest, PollAsksOnceEveryInterval) {
  InterruptPoll poll(10);
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(poll.step().has_value());
  EXPECT_EQ(g_calls, 0);  // a loop shorter than the interval never asks
  for (int i = 9; i < 25; ++i) ASSERT_TRUE(poll.step().has_value());
  EXPECT_EQ(g_calls, 2);  // steps 10 and 20
  InterruptPoll weighted(10);
  ASSERT_TRUE(weighted.step(100).has_value());
  ASSERT_TRUE(weighted.step(100).has_value());
  EXPECT_EQ(g_calls, 4);  // a heavy step asks every time
}

}  // namespace
}  // namespace ov
