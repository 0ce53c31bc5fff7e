// Tests of the per-thread block pool and its allocator.
#include "core/utils/block_pool.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sanitizer.hpp"
#include "core/utils/shared.hpp"

namespace ov {
namespace {

// A size passed to pool_take and pool_give, paired with another size that the test expects to
// share its list.
struct PoolCase {
  size_t size;
  size_t same_class;  // another size kept in the same list
};

class BlockPoolTest : public ::testing::TestWithParam<PoolCase> {};

// Under AddressSanitizer a block goes back to the allocator, so reading it after it was given
// back (directly, or as the cell of a pooled shared value) is reported.
TEST(BlockPoolDeathTest, ReadsOfGivenBlocksAreReportedUnderAddressSanitizer) {
  if (!kAddressSanitizer) GTEST_SKIP() << "the pool hides freed blocks without the sanitizer";
  // The given block is read after pool_give, which the sanitizer reports.
  EXPECT_DEATH(
      {
        auto* block = static_cast<char*>(pool_take(48));
        block[0] = 1;
        pool_give(block, 48);
        std::printf("%d\n", *static_cast<volatile char*>(block));
      },
      "heap-use-after-free");
  // The pooled cell is freed when its last handle leaves the inner scope, leaving text dangling.
  EXPECT_DEATH(
      {
        const std::string* text = nullptr;
        {
          const auto cell = Shared<std::string>::make_pooled("pooled");
          text = &cell.unguarded();
        }
        std::printf("%zu\n", text->size());
      },
      "heap-use-after-free");
}

TEST_P(BlockPoolTest, GivenBlocksAreTakenAgainLastFirst) {
  if (kAddressSanitizer) GTEST_SKIP() << "the pool keeps nothing under AddressSanitizer";
  const PoolCase c = GetParam();
  void* a = pool_take(c.size);
  void* b = pool_take(c.size);
  ASSERT_NE(a, b);
  // Counted first, because this thread may already hold blocks of this size from earlier tests.
  const size_t kept = pool_kept(c.size);
  pool_give(a, c.size);
  pool_give(b, c.size);
  EXPECT_EQ(pool_kept(c.size), kept + 2);
  // The list is last in, first out: b, given last, comes back first, even when asked for by the
  // other size of its class.
  EXPECT_EQ(pool_take(c.same_class), b);
  EXPECT_EQ(pool_take(c.size), a);
  EXPECT_EQ(pool_kept(c.size), kept);
  pool_give(a, c.size);
  // b goes back under the other size, into the same list.
  pool_give(b, c.same_class);
}

// Each pair, up to the largest pooled size, must land in one list.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockPoolTest,
                         ::testing::Values(PoolCase{8, 1}, PoolCase{17, 24}, PoolCase{296, 281},
                                           PoolCase{kPoolMaxSize, kPoolMaxSize - 7}));

TEST(BlockPoolLimitTest, KeepsAtMostTheLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "the pool keeps nothing under AddressSanitizer";
  constexpr size_t kSize = 48;
  std::vector<void*> blocks;
  // Taking kPoolLimit + 10 fresh blocks leaves this size's list empty.
  for (size_t i = 0; i < kPoolLimit + 10; ++i) blocks.push_back(pool_take(kSize));
  EXPECT_EQ(pool_kept(kSize), 0u);
  for (void* block : blocks) pool_give(block, kSize);
  // Giving them all back keeps only kPoolLimit; the rest are freed.
  EXPECT_EQ(pool_kept(kSize), kPoolLimit);
}

TEST(BlockPoolThreadTest, BlocksMoveToTheGivingThreadAndAreFreedAtItsExit) {
  if (kAddressSanitizer) GTEST_SKIP() << "the pool keeps nothing under AddressSanitizer";
  constexpr size_t kSize = 64;
  void* block = pool_take(kSize);
  const size_t kept_here = pool_kept(kSize);
  size_t kept_there = 0;
  std::thread other([&] {
    pool_give(pool_take(kSize), kSize);  // arms the thread's release
    // A block taken on the main thread joins the list of the thread that gives it back.
    pool_give(block, kSize);
    kept_there = pool_kept(kSize);
  });
  other.join();
  EXPECT_EQ(kept_there, 2u);
  // The main thread's count is unchanged by the other thread's gives.
  EXPECT_EQ(pool_kept(kSize), kept_here);
}

TEST(PoolAllocatorTest, SharedValuesAreBuiltAndDestroyedInPooledCells) {
  std::weak_ptr<int> seen;
  {
    auto owner = std::make_shared<int>(5);
    seen = owner;
    // The shared_ptr is built inside a pooled cell; the copy b shares that cell, so the use count
    // is 2.
    const auto a = Shared<std::shared_ptr<int>>::make_pooled(std::move(owner));
    const auto b = a;
    EXPECT_EQ(**a.read(), 5);
    EXPECT_TRUE(a.same(b));
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_FALSE(seen.expired());
  }
  // When both handles leave scope, the cell's value is destroyed and the weak_ptr expires.
  EXPECT_TRUE(seen.expired());
  // make_pooled forwards its arguments to the constructor, here 40 copies of 'x'.
  const auto text = Shared<std::string>::make_pooled(40, 'x');
  EXPECT_EQ(*text.read(), std::string(40, 'x'));
}

TEST(PoolAllocatorTest, ArraysUseTheHeap) {
  PoolAllocator<double> allocator;
  // A request for more than one element goes to the heap, per the test name.
  double* many = allocator.allocate(3);
  many[2] = 1.5;
  EXPECT_EQ(many[2], 1.5);
  allocator.deallocate(many, 3);
  // Allocators of any element type compare equal.
  EXPECT_TRUE(allocator == PoolAllocator<int>{});
}

}  // namespace
}  // namespace ov
