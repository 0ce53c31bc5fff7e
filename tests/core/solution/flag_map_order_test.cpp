// Tests of flag maps filled a name at a time: the same order of iteration, bucket count and lists
// as stores one at a time, repeated names sharing their first's list, and a stop at every poll.
#include "core/solution/flag_map_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

std::vector<std::string> names_of(size_t n, size_t distinct) {
  std::vector<std::string> names;
  for (size_t k = 0; k < n; ++k) names.push_back("c" + std::to_string(k * 7919 % distinct));
  return names;
}

std::vector<std::string_view> views(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

std::vector<std::string> listed(const FlagMap& map) {
  std::vector<std::string> out;
  for (const auto& [name, flags] : map) out.push_back(name);
  return out;
}

// Sizes on both sides of the first bucket counts and through many rehashes; names all distinct
// or repeated; the default load factor and others.
TEST(FlagMapOrderTest, LaysOutTheMapAsStoresOneAtATime) {
  for (const float load : {1.0f, 0.5f, 3.0f}) {
    for (const size_t n : {0u, 1u, 2u, 11u, 12u, 13u, 14u, 30u, 97u, 1000u, 60000u}) {
      for (const size_t distinct : {n, n / 3 + 1}) {
        const std::vector<std::string> names = names_of(n, distinct);
        FlagMap stored;
        stored.max_load_factor(load);
        std::vector<FlagList*> expected;
        for (const std::string& name : names) expected.push_back(&stored[name]);
        FlagMap built;
        built.max_load_factor(load);
        InterruptPoll poll;
        const std::vector<FlagList*> lists = store_flag_names(built, views(names), poll).value();
        const std::string where = std::to_string(n) + " names, " + std::to_string(distinct) +
                                  " distinct, load " + std::to_string(load);
        ASSERT_EQ(listed(built), listed(stored)) << where;
        EXPECT_EQ(built.bucket_count(), stored.bucket_count()) << where;
        ASSERT_EQ(lists.size(), n);
        for (size_t k = 0; k < n; ++k) {
          ASSERT_EQ(lists[k], &built.find(names[k])->second) << where << ", name " << k;
        }
      }
    }
  }
}

TEST(FlagMapOrderTest, AMapEmptiedKeepsItsBuckets) {
  const std::vector<std::string> names = names_of(500, 500);
  FlagMap stored;
  FlagMap built;
  for (const std::string& name : names_of(3000, 3000)) stored[name + "x"] = built[name + "x"] = {};
  stored.clear();
  built.clear();
  for (const std::string& name : names) stored[name];
  InterruptPoll poll;
  ASSERT_TRUE(store_flag_names(built, views(names), poll));
  EXPECT_EQ(listed(built), listed(stored));
  EXPECT_EQ(built.bucket_count(), stored.bucket_count());
}

TEST(FlagMapOrderTest, StopsAtEveryPoll) {
  const std::vector<std::string> names = names_of(20000, 15000);
  const auto run = [&]() -> Result<size_t> {
    FlagMap map;
    InterruptPoll poll;
    OV_TRY(store_flag_names(map, views(names), poll));
    return map.size();
  };
  const auto [got, polls] = testing::stop_at_every_poll(run);
  EXPECT_EQ(*got, 15000u);
  EXPECT_GT(polls, 10);
}

}  // namespace
}  // namespace ov
