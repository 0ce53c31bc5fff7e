// Tests of work run on a helper thread while the caller polls the interrupt hook.
#include "core/utils/polled_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

TEST(PolledCallTest, GivesTheResultOfTheWork) {
  auto text = std::make_unique<std::string>("owned");
  const Result<size_t> size = call_polled([owned = std::move(text)] {
    std::this_thread::sleep_for(20ms);
    return owned->size();
  });
  EXPECT_EQ(size.value(), 5u);
}

// The caller answers the stop at once; the helper finishes the work alone.
TEST(PolledCallTest, StopsWithoutWaitingForTheWork) {
  static std::atomic<bool> release{false};
  static std::atomic<bool> finished{false};
  const auto start = std::chrono::steady_clock::now();
  {
    testing::InterruptAfter stop(2);
    const Result<int> result = call_polled([] {
      while (!release) std::this_thread::sleep_for(1ms);
      finished = true;
      return 1;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Interrupted);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(finished);
  release = true;
  for (int i = 0; i < 5000 && !finished; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(finished);
}

TEST(PolledCallTest, FailedAllocationsReachTheCaller) {
  EXPECT_THROW((void)call_polled([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace ov
