// Tests of node slabs and the allocator that carves a container's nodes from them.
#include "core/utils/node_slabs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sanitizer.hpp"

namespace ov {
namespace {

using Store = std::unordered_map<std::string, double, std::hash<std::string>, std::equal_to<>,
                                 SlabAllocator<std::pair<const std::string, double>>>;
using Reference = std::map<std::string, double>;

// Short keys live in the node, long ones (past a string's own room) on the heap.
std::string key(int k) {
  return k % 3 == 0 ? "a long key that holds text " + std::to_string(k) : std::to_string(k);
}

void fill(Store& s, Reference& r, int from, int to) {
  for (int k = from; k < to; ++k) {
    s.try_emplace(key(k), 0.0).first->second += k;
    r[key(k)] += k;
  }
}

void erase_every(Store& s, Reference& r, int step) {
  for (int k = 0; k < 4000; k += step) {
    s.erase(key(k));
    r.erase(key(k));
  }
}

bool same(const Store& s, const Reference& r) { return Reference(s.begin(), s.end()) == r; }

// Each change a store can go through, each followed by more inserts and erases into the changed
// stores, so a node given to the wrong slabs or freed with them shows as a wrong content (or a
// report of the sanitizer, under which every node is a block of its own).
TEST(SlabAllocatorTest, StoresKeepTheirContentsThroughEveryChange) {
  struct Case {
    const char* label;
    std::function<void(Store& a, Reference& ra, Store& b, Reference& rb)> change;
  };
  const Case cases[] = {
      {"copy", [](Store& a, Reference& ra, Store& b, Reference& rb) { b = Store(a), rb = ra; }},
      {"copy assignment", [](Store& a, Reference& ra, Store& b, Reference& rb) { b = a, rb = ra; }},
      {"move", [](Store& a, Reference& ra, Store& b,
                  Reference& rb) { b = std::move(a), rb = std::move(ra), a = Store(), ra = {}; }},
      {"move, then the moved-from reused",
       [](Store& a, Reference& ra, Store& b, Reference& rb) {
         Store taken(std::move(a));
         b = std::move(taken), rb = std::move(ra), ra = {};
       }},
      {"swap", [](Store& a, Reference& ra, Store& b,
                  Reference& rb) { std::swap(a, b), std::swap(ra, rb); }},
      {"clear", [](Store& a, Reference& ra, Store&, Reference&) { a.clear(), ra.clear(); }},
      {"rehash", [](Store& a, Reference&, Store& b, Reference&) { a.rehash(1), b.rehash(50000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store a, b;
    Reference ra, rb;
    fill(a, ra, 0, 3000);
    fill(b, rb, 1000, 2000);
    erase_every(a, ra, 7);
    c.change(a, ra, b, rb);
    for (auto* s : {&a, &b}) {
      Reference& r = s == &a ? ra : rb;
      fill(*s, r, 2500, 4000);
      erase_every(*s, r, 5);
      EXPECT_TRUE(same(*s, r));
    }
  }
}

TEST(SlabAllocatorTest, CopiesCarveFromSlabsOfTheirOwnAndAMoveTakesThemAlong) {
  Store a;
  Reference ra;
  fill(a, ra, 0, 100);
  const auto slabs = a.get_allocator();
  const Store copy = a;
  EXPECT_FALSE(copy.get_allocator() == slabs);
  const Store moved = std::move(a);
  EXPECT_TRUE(moved.get_allocator() == slabs);
  // A store copied and freed on another thread leaves this one's slabs alone.
  std::thread([&] {
    Store other = moved;
    fill(other, ra, 100, 200);
  }).join();
  EXPECT_TRUE(same(moved, Reference(copy.begin(), copy.end())));
}

TEST(SlabAllocatorTest, NodesLieSideBySideAndFreedOnesAreReused) {
  if (kAddressSanitizer) GTEST_SKIP() << "every node is a block of its own under the sanitizer";
  // 48 bytes: the C allocator would set such blocks 64 bytes apart.
  struct Node {
    char bytes[48];
  };
  SlabAllocator<Node> slabs;
  std::vector<Node*> nodes;
  for (int k = 0; k < 2000; ++k) nodes.push_back(slabs.allocate(1));
  size_t side_by_side = 0;
  for (size_t k = 1; k < nodes.size(); ++k) side_by_side += nodes[k] == nodes[k - 1] + 1;
  // Slabs of 1, 2, 4, ... nodes: one break per slab.
  EXPECT_GE(side_by_side, nodes.size() - 16);
  slabs.deallocate(nodes[5], 1);
  slabs.deallocate(nodes[9], 1);
  EXPECT_EQ(slabs.allocate(1), nodes[9]);
  EXPECT_EQ(slabs.allocate(1), nodes[5]);
  for (Node* node : nodes) slabs.deallocate(node, 1);
}

}  // namespace
}  // namespace ov
