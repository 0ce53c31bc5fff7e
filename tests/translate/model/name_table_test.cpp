// Tests of the readers' name table: interning across growth, names sharing their first eight
// bytes, and the byte order of sorted ids, interrupted or not.
#include "translate/model/name_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

TEST(NameTableTest, InternsAndFindsAcrossGrowth) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("x" + std::to_string(i));
  for (int i = 0; i < 5000; ++i) names.push_back("long_shared_prefix_" + std::to_string(i));
  names.push_back("");
  names.push_back("\xc3\xa9t\xc3\xa9");
  names.push_back(std::string("a\0b", 3));
  names.push_back("a");
  NameTable table;
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(table.intern(names[i]).value(), i) << names[i];
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(names[i]).value(), i);
    EXPECT_EQ(table.find(names[i]), std::optional<uint32_t>(static_cast<uint32_t>(i)));
    EXPECT_EQ(table.name(static_cast<uint32_t>(i)), names[i]);
  }
  EXPECT_EQ(table.find("x5000"), std::nullopt);
  EXPECT_EQ(table.find("long_shared_prefix_"), std::nullopt);
  EXPECT_EQ(NameTable().find("x"), std::nullopt);
}

// The name that outgrows the slots is stopped at every poll of the growth, the table each time
// as it was, and then goes in.
TEST(NameTableTest, GrowthStopsWithTheTableAsItWas) {
  std::vector<std::string> names;
  for (int i = 0; i < 4096; ++i) names.push_back("name_" + std::to_string(i));
  NameTable table;
  for (const auto& n : names) (void)table.intern(n).value();
  const auto unchanged = [&] {
    ASSERT_EQ(table.size(), names.size());
    EXPECT_EQ(table.find("grown"), std::nullopt);
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_EQ(table.find(names[i]), std::optional<uint32_t>(static_cast<uint32_t>(i)));
  };
  const auto [id, polls] =
      testing::stop_at_every_poll([&] { return table.intern("grown"); }, unchanged);
  EXPECT_EQ(*id, names.size());
  EXPECT_GT(polls, 1);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(table.intern(names[i]).value(), i);
  EXPECT_EQ(table.find("grown"), std::optional<uint32_t>(static_cast<uint32_t>(names.size())));
}

TEST(NameTableTest, SortsByBytes) {
  const std::vector<std::string> names{
      "x2",       "x10",       "b",        "X",         "a",        "ab", std::string("a\0", 2),
      "\xc3\xa9", "abcdefgh1", "abcdefgh", "abcdefgh0", "abcdefgg9"};
  NameTable table;
  for (const auto& n : names) (void)table.intern(n).value();
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sorted;
  const std::vector<uint32_t> ids = table.sorted_ids().value();
  for (const uint32_t id : ids) sorted.emplace_back(table.name(id));
  EXPECT_EQ(sorted, expected);
}

// Past a few thousand names the sort merges sorted runs, asking the interrupt hook as it goes.
TEST(NameTableTest, SortsManyNamesAndStopsWhenAsked) {
  std::mt19937 random(11);
  std::vector<std::string> names;
  for (int i = 0; i < 20'000; ++i) {
    // Many share their first eight bytes and differ only after them.
    std::string name = i % 3 == 0 ? "shared__" : "";
    name += std::to_string(random() % 1'000'000'007u) + "_" + std::to_string(i);
    names.push_back(name);
  }
  NameTable table;
  for (const auto& n : names) (void)table.intern(n).value();
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sorted;
  const std::vector<uint32_t> ids = table.sorted_ids().value();
  for (const uint32_t id : ids) sorted.emplace_back(table.name(id));
  EXPECT_EQ(sorted, expected);
  for (const int polls : {1, 5, 12, 20}) {
    testing::InterruptAfter stop(polls);
    EXPECT_EQ(table.sorted_ids().error().kind(), ErrorKind::Interrupted) << polls;
  }
}

}  // namespace
}  // namespace ov
