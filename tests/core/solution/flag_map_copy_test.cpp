// Tests of the polled copy of flag maps: the copy lists its entries in the source's order
// whatever the source's history of stores and removals, and stops at every poll.
#include "core/solution/flag_map_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

std::vector<std::pair<std::string, FlagList>> listed(const FlagMap& map) {
  return {map.begin(), map.end()};
}

// Maps grown entry by entry (through several rehashes), reserved up front, thinned by removals,
// and of few entries of long lists.
std::vector<FlagMap> sources() {
  std::vector<FlagMap> maps;
  for (const size_t n : {1u, 2u, 13u, 100u, 5000u}) {
    FlagMap grown;
    for (size_t k = 0; k < n; ++k)
      grown["c" + std::to_string(k * 7919 % n)] = {1, 0, uint8_t(k % 2)};
    maps.push_back(grown);
    FlagMap reserved;
    reserved.reserve(3 * n);
    for (size_t k = 0; k < n; ++k) reserved["r" + std::to_string(k)] = {uint8_t(k % 3 == 0)};
    maps.push_back(reserved);
    FlagMap thinned = grown;
    for (size_t k = 0; k < n; k += 3) thinned.erase("c" + std::to_string(k));
    maps.push_back(thinned);
  }
  // Few entries of long lists.
  FlagMap long_lists;
  for (const char* name : {"a", "b", "c"}) long_lists[name] = FlagList(3000, 1);
  maps.push_back(long_lists);
  return maps;
}

TEST(FlagMapCopyTest, CopiesKeepTheSourcesOrder) {
  for (const FlagMap& map : sources()) {
    InterruptPoll poll;
    const FlagMap copy = copy_flag_map(map, poll).value();
    EXPECT_EQ(listed(copy), listed(map)) << map.size() << " entries";
    const FlagMap firsts = copy_flag_map(map, poll, [](const FlagList& flags) {
                             return FlagList{flags.front()};
                           }).value();
    ASSERT_EQ(firsts.size(), map.size());
    auto it = firsts.begin();
    for (const auto& [name, flags] : map) {
      EXPECT_EQ(it->first, name);
      EXPECT_EQ(it->second, FlagList{flags.front()});
      ++it;
    }
  }
  InterruptPoll poll;
  EXPECT_TRUE(copy_flag_map(FlagMap{}, poll).value().empty());
}

TEST(FlagMapCopyTest, StopsAtEveryPollLeavingTheSource) {
  const std::vector<FlagMap> maps = sources();
  const FlagMap& map = *std::max_element(
      maps.begin(), maps.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  const auto before = listed(map);
  const auto run = [&]() -> Result<size_t> {
    InterruptPoll poll;
    return OV_TRY(copy_flag_map(map, poll)).size();
  };
  const auto [got, polls] =
      testing::stop_at_every_poll(run, [&] { EXPECT_TRUE(listed(map) == before); });
  EXPECT_EQ(*got, map.size());
  EXPECT_GT(polls, 0);
}

}  // namespace
}  // namespace ov
