// Failed allocations: every core operation that grows a container either succeeds or throws
// std::bad_alloc and leaves its object as it was. An armed global allocator fails the n-th
// allocation, for each n until the operation succeeds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/expression/expression.hpp"
#include "environment/fixture.hpp"

namespace {

// Allocations left before one fails; negative: disarmed.
std::atomic<long> g_allocations_left{-1};

// Once armed with n, each allocation decrements the counter, and the allocation that finds it at 0
// throws. Example: armed with 2, the first two allocations succeed (2→1, 1→0), and the third
// throws and leaves the counter at -1, so later ones pass. The load comes first, so a disarmed
// counter is never decremented and stays negative.
void* allocate(std::size_t size) {
  if (g_allocations_left.load(std::memory_order_relaxed) >= 0 &&
      g_allocations_left.fetch_sub(1, std::memory_order_relaxed) == 0) {
    throw std::bad_alloc();
  }
  // `malloc(0)` may return null, so 1 byte is asked for instead; a null result here then means
  // real exhaustion.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// These replacements route every global allocation in the test binary, including the library's and
// gtest's, through the counter.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms turn the injected failure into a null return, as their contract requires.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Each delete form frees with `std::free`, matching the `malloc` in `allocate`.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

// Runs `op` with the n-th allocation failing, n = 0, 1, ... until it succeeds; after each
// failure `unchanged()` must hold. Returns how many failures were seen.
template <class Op, class Check>
int fail_each_allocation(Op&& op, Check&& unchanged) {
  // At n = 0 the very first allocation of `op` fails; each round lets one more allocation succeed
  // before the failure.
  for (int n = 0;; ++n) {
    g_allocations_left = n;
    bool threw = false;
    try {
      op();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // The counter is disarmed before checking, so that `unchanged()` and the gtest report can
    // allocate without being failed.
    g_allocations_left = -1;
    // Rounds 0 to n-1 all threw, so the returned n is the number of failures seen.
    if (!threw) return n;
    EXPECT_TRUE(unchanged()) << "after failing allocation " << n;
  }
}

TEST(AllocFailureTest, ExpressionAdditionIsAllOrNothing) {
  Fixture f;
  // `start` and `other` share the quadratic pair (x, y) and the higher term {z, z, r}, so the
  // addition both merges into existing entries and inserts new ones in the linear, quadratic and
  // higher parts.
  const Expression start = Build(f.env, 1.0)
                               .lin(f.x, 1.0)
                               .lin(f.z, 2.0)
                               .quad(f.x, f.y, 3.0)
                               .higher({f.z, f.z, f.r}, 1.0);
  const Expression other = Build(f.env, 2.0)
                               .lin(f.y, 1.0)
                               .lin(f.s, 1.0)
                               .lin(f.r, 1.0)
                               .quad(f.x, f.y, 1.0)
                               .quad(f.s, f.t, 2.0)
                               .quad(f.r, f.r, 1.0)
                               .higher({f.z, f.z, f.r}, 2.0)
                               .higher({f.z, f.r, f.r}, 4.0);
  // `stores` renders the expression's storage as text, so "unchanged" is a string comparison
  // against this snapshot.
  const std::string before = stores(start);
  Expression e = start;
  const int failures =
      fail_each_allocation([&] { (void)e.add_assign(other); }, [&] { return stores(e) == before; });
  // More than two failing points shows that the addition allocates several times, so a partial
  // update could have been observed.
  EXPECT_GT(failures, 2);
  Expression expected = start;
  ASSERT_TRUE(expected.add_assign(other));
  // The run that finally succeeded must match an addition that never failed.
  EXPECT_EQ(stores(e), stores(expected));
}

TEST(AllocFailureTest, QuadraticEntriesAndLinearBatches) {
  Fixture f;
  Expression e = Build(f.env).quad(f.x, f.y, 1.0);
  const std::string before = stores(e);
  // `entry(z, r)` inserts a new pair. Reading it back as `get(r, z)` with the indices swapped
  // shows that the pair's order does not matter.
  fail_each_allocation([&] { e.quadratic->entry(f.z.idx(), f.r.idx()) += 1.0; },
                       [&] { return stores(e) == before; });
  EXPECT_EQ(e.quadratic->get(f.r.idx(), f.z.idx()), 1.0);
  std::vector<OneVarTerm> batch;
  // Since 101 is prime and 37 is not a multiple of it, (i*37) % 101 gives 100 distinct indices.
  // One of them is 5 (at i = 52), which merges with the existing term, so a full success leaves
  // exactly 100 biases.
  for (uint32_t i = 0; i < 100; ++i) batch.push_back({1.0 + i, (i * 37) % 101});
  Linear l;
  l.add_term(5, 1.0);
  // Still exactly one bias after a failure means no part of the batch was applied.
  fail_each_allocation([&] { l.add_terms(batch); }, [&] { return l.biases.size() == 1; });
  EXPECT_EQ(l.biases.size(), 100u);
}

TEST(AllocFailureTest, AddingAndInvertingVariables) {
  Fixture f;
  // Both the live variable count and the next index must be restored, so a failed add must not
  // consume an index either.
  const auto count = [&] { return std::pair(Environment::len(f.env), f.env.read()->next_idx()); };
  const auto before = count();
  fail_each_allocation(
      [&] {
        (void)Environment::add_variable(f.env, "a_rather_long_name_w", Vtype::Real, std::nullopt);
      },
      [&] { return count() == before && !Environment::get(f.env, "a_rather_long_name_w"); });
  const VarRef y = f.y;
  const auto grown = count();
  fail_each_allocation(
      [&] { (void)y.invert(); },
      [&] { return count() == grown && !f.env.read()->variable(y.idx()).value()->counterpart; });
  // Once it succeeds, the twin carries the name "~" followed by the original name.
  EXPECT_EQ(y.invert().value().name().value(), "~y");
}

// A batch of variables is taken back whole when an allocation fails halfway (enough variables
// to fill a record block and grow the name index on the way).
TEST(AllocFailureTest, AddingVariableBatches) {
  Fixture f;
  const auto count = [&] { return std::pair(Environment::len(f.env), f.env.read()->next_idx()); };
  const auto before = count();
  // The shape 3 × 500 gives 1500 binary variables named "batch<i>_<j>". The last one,
  // "batch2_499", lands at the old next index plus 1499.
  const uint64_t shape[] = {3, 500};
  const int failures = fail_each_allocation(
      [&] {
        (void)Environment::add_variables(f.env, "batch", shape, "_", Vtype::Binary, std::nullopt,
                                         false);
      },
      [&] { return count() == before && !Environment::get(f.env, "batch0_0"); });
  // Many failing points show that the batch allocates repeatedly on the way, so taking it back
  // whole is exercised at many depths.
  EXPECT_GT(failures, 5);
  EXPECT_EQ(Environment::len(f.env), before.first + 1500);
  EXPECT_EQ(f.env.read()->find(before.second + 1499)->name, "batch2_499");
}

}  // namespace
}  // namespace ov
