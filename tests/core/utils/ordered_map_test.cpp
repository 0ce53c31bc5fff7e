// Tests of the insertion-ordered maps.
#include "core/utils/ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {
namespace {

// Collects the keys in iteration order, which is the order these tests check.
template <class Map>
std::vector<typename Map::key_type> keys(const Map& map) {
  std::vector<typename Map::key_type> out;
  for (const auto& [key, value] : map) out.push_back(key);
  return out;
}

TEST(OrderedMapTest, EraseKeepsTheOrderOfTheOthers) {
  OrderedMap<int, int> map;
  for (int k : {5, 1, 9, 3, 7}) map.emplace(k, k * 10);
  map.erase(9);
  map.erase(5);
  EXPECT_EQ(keys(map), (std::vector<int>{1, 3, 7}));
  // A key that was erased and then inserted again goes to the end, not back to its old place.
  map.emplace(5, 0);
  map[1] = 11;  // an update keeps the key's place
  EXPECT_EQ(keys(map), (std::vector<int>{1, 3, 7, 5}));
  EXPECT_EQ(map.at(1), 11);
  auto it = map.find(3);
  // Erasing by iterator returns the entry that follows in insertion order, here 7 after 3.
  it = map.erase(it);
  EXPECT_EQ(it->first, 7);
  EXPECT_EQ(keys(map), (std::vector<int>{1, 7, 5}));
}

TEST(OrderedMapTest, StringMapFindsByStringView) {
  OrderedStringMap<int> map;
  map.emplace("zeta", 1);
  map.emplace("alpha", 2);
  map.emplace("mid", 3);
  // The probe is a string_view, so find, count and erase are used here with a key type other than
  // the stored std::string.
  const std::string_view probe = "alpha";
  ASSERT_NE(map.find(probe), map.end());
  EXPECT_EQ(map.find(probe)->second, 2);
  EXPECT_EQ(map.count(std::string_view("none")), 0u);
  EXPECT_EQ(map.erase(std::string_view("zeta")), 1u);
  EXPECT_EQ(keys(map), (std::vector<std::string>{"alpha", "mid"}));
  // nth counts by insertion position: after "zeta" is erased, position 1 is "mid".
  EXPECT_EQ(map.nth(1)->first, "mid");
}

}  // namespace
}  // namespace ov
