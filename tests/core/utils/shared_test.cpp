// Tests of the shared handle: shared value, shared and exclusive access, identity.
#include "core/utils/shared.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov {
namespace {

using namespace std::chrono_literals;

// Waits, up to a generous bound, for a flag another thread sets; the bound only keeps a
// deadlocked run from hanging.
bool wait_for(const std::atomic<bool>& flag) {
  // The loop checks the flag every 10 ms for at most 1000 rounds, so a flag that is never set
  // returns false after about ten seconds.
  for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(10ms);
  return flag;
}

// make(3, 'x') and make("xxx") hold equal text, yet only the copy b reaches a's value: equal
// contents do not make two handles the same.
TEST(SharedTest, CopiesShareOneValue) {
  const auto a = Shared<std::string>::make(3, 'x');
  Shared<std::string> b = a;
  const auto c = Shared<std::string>::make("xxx");
  b.write()->push_back('y');
  EXPECT_EQ(*a.read(), "xxxy");
  EXPECT_TRUE(a.same(b));
  EXPECT_FALSE(a.same(c));
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_NE(a.identity(), c.identity());
  // At this point a and b count towards the value; c has its own.
  EXPECT_EQ(a.use_count(), 2);
  {
    // The move takes b's share without adding one, so the count stays 2, and it drops to 1 when
    // moved leaves the block.
    Shared<std::string> moved = std::move(b);
    EXPECT_TRUE(moved.same(a));
    EXPECT_EQ(a.use_count(), 2);
  }
  EXPECT_EQ(a.use_count(), 1);
}

TEST(SharedTest, ReadersShareTheLock) {
  const auto value = Shared<int>::make(7);
  std::atomic<bool> got{false};
  {
    // This thread keeps its read guard while the other thread asks for one. If reads excluded each
    // other, wait_for would fail, and the join would then block, because held is released only
    // after it.
    const auto held = value.read();
    std::thread other([&] {
      const auto guard = value.read();
      got = *guard == 7;
    });
    EXPECT_TRUE(wait_for(got));
    other.join();
  }
}

TEST(SharedTest, WriterWaitsForReaders) {
  const auto value = Shared<int>::make(1);
  std::atomic<bool> wrote{false};
  std::thread writer;
  {
    // The read guard is held across the 50 ms sleep, so the writer must stay inside write().
    // Leaving the block releases the guard and lets the write finish before the join.
    const auto held = value.read();
    writer = std::thread([&] {
      *value.write() = 2;
      wrote = true;
    });
    // The sleep only gives a missing exclusion time to show. It cannot prove the exclusion.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(*held, 1);
  }
  writer.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(*value.read(), 2);
}

TEST(SharedTest, WritesAreExclusive) {
  const auto counter = Shared<long>::make(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copy of the handle. Four threads of 20000 increments reach
    // 80000 only if no two read-then-write steps overlap.
    threads.emplace_back([handle = counter] {
      for (int i = 0; i < 20000; ++i) {
        auto guard = handle.write();
        *guard = *guard + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*counter.read(), 80000);
}

}  // namespace
}  // namespace ov
