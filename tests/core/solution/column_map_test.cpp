// Tests of the column map against a plain list of (name, column) pairs: stores, removals in
// every order, lookups by name and by position, copies, and room given back, across many squeezes
// of the holes.
#include "core/solution/column_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace {

using Reference = std::vector<std::pair<std::string, double>>;

SampleColumn column(double v) { return SampleColumn(ColumnKind::Real, {v}); }

// Every way of reading the map gives the reference: iteration, size, position and name.
void expect_same(const ColumnMap& map, const Reference& expected) {
  ASSERT_EQ(map.size(), expected.size());
  EXPECT_EQ(map.empty(), expected.empty());
  Reference walked;
  for (const auto& [name, col] : map) walked.emplace_back(name, col[0]);
  ASSERT_EQ(walked, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(map.nth(i).first, expected[i].first) << i;
    const auto it = map.find(expected[i].first);
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second[0], expected[i].second);
    EXPECT_EQ(map.at(expected[i].first)[0], expected[i].second);
  }
  if (!expected.empty()) {
    EXPECT_EQ(map.begin()->first, expected.front().first);
  }
}

TEST(ColumnMapTest, MatchesAListUnderRandomEdits) {
  std::mt19937 random(7);
  ColumnMap map;
  Reference expected;
  const auto name = [&] { return "c" + std::to_string(random() % 300); };
  for (int step = 0; step < 6000; ++step) {
    const std::string key = name();
    const auto at = std::find_if(expected.begin(), expected.end(),
                                 [&](const auto& e) { return e.first == key; });
    const double v = step;
    switch (random() % 4) {
      case 0: {  // store: a stored name keeps its place
        EXPECT_EQ(map.insert_or_assign(std::string(key), column(v)).second, at == expected.end());
        if (at == expected.end()) {
          expected.emplace_back(key, v);
        } else {
          at->second = v;
        }
        break;
      }
      case 1: {  // insert: a stored name keeps its column
        const auto [it, added] = map.insert({key, column(v)});
        EXPECT_EQ(added, at == expected.end());
        EXPECT_EQ(it->first, key);
        if (added) expected.emplace_back(key, v);
        break;
      }
      default: {  // removal, twice as often, so that the holes are squeezed again and again
        const std::optional<SampleColumn> taken = map.take(key);
        ASSERT_EQ(taken.has_value(), at != expected.end());
        if (taken) {
          EXPECT_EQ((*taken)[0], at->second);
          expected.erase(at);
        }
        EXPECT_FALSE(map.contains(key));
      }
    }
    if (step % 97 == 0) expect_same(map, expected);
    // Giving back the room, holes or none, changes nothing a reader sees.
    if (step % 389 == 0) {
      map.shrink_to_fit();
      expect_same(map, expected);
    }
  }
  expect_same(map, expected);
}

TEST(ColumnMapTest, RemovalsInAnyOrderKeepTheRestInOrder) {
  constexpr int n = 2000;
  for (const char* order : {"front to back", "back to front", "every third"}) {
    SCOPED_TRACE(order);
    ColumnMap map;
    map.reserve(n);
    Reference expected;
    for (int i = 0; i < n; ++i) {
      map.insert_or_assign("x" + std::to_string(i), column(i));
      expected.emplace_back("x" + std::to_string(i), i);
    }
    std::vector<int> removed;
    for (int i = 0; i < n; ++i) {
      if (order[0] == 'f') removed.push_back(i);
      if (order[0] == 'b') removed.push_back(n - 1 - i);
      if (order[0] == 'e' && i % 3 == 0) removed.push_back(i);
    }
    for (size_t k = 0; k < removed.size(); ++k) {
      ASSERT_TRUE(map.take("x" + std::to_string(removed[k])));
      std::erase(expected,
                 std::pair<std::string, double>("x" + std::to_string(removed[k]), removed[k]));
      if (k % 211 == 0) expect_same(map, expected);
    }
    expect_same(map, expected);
    // A removed name comes back last, before and after the room is given back.
    map.insert_or_assign("x0", column(-1));
    expected.emplace_back("x0", -1);
    expect_same(map, expected);
    map.shrink_to_fit();
    expect_same(map, expected);
    map.insert_or_assign("y", column(-2));
    expected.emplace_back("y", -2);
    expect_same(map, expected);
  }
}

TEST(ColumnMapTest, CopiesAndMoves) {
  ColumnMap map;
  for (int i = 0; i < 10; ++i) map.insert_or_assign("v" + std::to_string(i), column(i));
  ASSERT_TRUE(map.take("v0") && map.take("v4"));  // holes, not yet squeezed
  const Reference expected = {{"v1", 1}, {"v2", 2}, {"v3", 3}, {"v5", 5},
                              {"v6", 6}, {"v7", 7}, {"v8", 8}, {"v9", 9}};
  ColumnMap copy = map;
  copy.insert_or_assign("w", column(10));
  ASSERT_TRUE(copy.take("v9"));
  expect_same(map, expected);
  // The stepped copy: whole, or the first failure of a step.
  int steps = 0;
  const auto counted = [&](const SampleColumn&) -> Status {
    ++steps;
    return {};
  };
  ColumnMap stepped = ColumnMap::copy_of(map, counted).value();
  EXPECT_EQ(steps, 10);  // holes included
  stepped.insert_or_assign("u", column(11));
  expect_same(map, expected);
  ASSERT_TRUE(stepped.take("u"));
  expect_same(stepped, expected);
  const auto stopped = ColumnMap::copy_of(map, [&](const SampleColumn&) -> Status {
    return --steps > 5 ? Status{} : fail(Error::interrupted());
  });
  EXPECT_EQ(stopped.error().kind(), ErrorKind::Interrupted);
  ColumnMap moved = std::move(map);
  expect_same(moved, expected);
  expect_same(map, {});  // NOLINT(bugprone-use-after-move): a moved-from map is empty
  map.insert_or_assign("z", column(0));
  expect_same(map, {{"z", 0}});
}

}  // namespace
}  // namespace ov
