// Tests of the pair locks: one handle reached twice, and two threads pairing handles crosswise.
#include "core/utils/lock_pair.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ov {
namespace {

// With one handle in both roles, the source seen by the callback must not grow while the target
// does: {1, 2} appended to itself ends as {1, 2, 1, 2}.
TEST(LockPairTest, SameHandleWritesFromACopyOfItself) {
  auto v = Shared<std::vector<int>>::make(std::vector<int>{1, 2});
  with_write_read(v, v, [](std::vector<int>& target, const std::vector<int>& source) {
    target.insert(target.end(), source.begin(), source.end());
  });
  EXPECT_EQ(*v.read(), (std::vector<int>{1, 2, 1, 2}));
  // Two reads of one handle give the callback the same object, so both references share an
  // address.
  EXPECT_TRUE(with_read_read(v, v, [](const auto& a, const auto& b) { return &a == &b; }));
}

TEST(LockPairTest, DistinctHandlesKeepTheirRoles) {
  auto a = Shared<int>::make(1);
  auto b = Shared<int>::make(10);
  // First a becomes 1 + 10 = 11, then b becomes 10 + 11 = 21, so the second call sees the first
  // one's write.
  with_write_read(a, b, [](int& target, const int& source) { target += source; });
  with_write_read(b, a, [](int& target, const int& source) { target += source; });
  EXPECT_EQ(*a.read(), 11);
  EXPECT_EQ(*b.read(), 21);
  // The first handle stays the callback's first argument: 11 - 21 is -10, and with the handles
  // swapped it is 10.
  EXPECT_EQ(with_read_read(a, b, [](int x, int y) { return x - y; }), -10);
  EXPECT_EQ(with_read_read(b, a, [](int x, int y) { return x - y; }), 10);
}

// Two threads writing each into the other's source would deadlock with call-order locking.
TEST(LockPairTest, CrosswisePairsDoNotDeadlock) {
  auto a = Shared<long>::make(0);
  auto b = Shared<long>::make(0);
  constexpr int kRounds = 20000;
  std::thread one([&] {
    for (int i = 0; i < kRounds; ++i) with_write_read(a, b, [](long& t, const long&) { ++t; });
  });
  std::thread two([&] {
    for (int i = 0; i < kRounds; ++i) with_write_read(b, a, [](long& t, const long&) { ++t; });
  });
  one.join();
  two.join();
  // Each thread increments only its own target, once per round, so each ends at kRounds; a lost or
  // doubled write would show here.
  EXPECT_EQ(*a.read(), kRounds);
  EXPECT_EQ(*b.read(), kRounds);
}

}  // namespace
}  // namespace ov
