// Tests of the hole map against a plain list of (name, value) pairs: stores, removals in every
// order, lookups by name and by position, copies, and room given back, across many squeezes of
// the holes; with the entries in an array and in a deque.
#include "core/utils/hole_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/utils/hole_map_impl.hpp"

namespace ov {

using DequeMap = HoleMap<double, std::deque<std::pair<std::string, double>>>;
template class HoleMap<double>;
template class HoleMap<double, std::deque<std::pair<std::string, double>>>;

namespace {

using Reference = std::vector<std::pair<std::string, double>>;

template <class Map>
class HoleMapTest : public ::testing::Test {};
using Maps = ::testing::Types<HoleMap<double>, DequeMap>;
struct MapNames {
  template <class Map>
  static std::string GetName(int) {
    return std::is_same_v<Map, DequeMap> ? "Deque" : "Array";
  }
};
TYPED_TEST_SUITE(HoleMapTest, Maps, MapNames);

// Every way of reading the map gives the reference: iteration, size, position and name.
template <class Map>
void expect_same(const Map& map, const Reference& expected) {
  ASSERT_EQ(map.size(), expected.size());
  EXPECT_EQ(map.empty(), expected.empty());
  Reference walked;
  for (const auto& [name, value] : map) walked.emplace_back(name, value);
  ASSERT_EQ(walked, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(map.nth(i).first, expected[i].first) << i;
    const auto it = map.find(expected[i].first);
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second, expected[i].second);
    EXPECT_EQ(map.at(expected[i].first), expected[i].second);
  }
  if (!expected.empty()) {
    EXPECT_EQ(map.begin()->first, expected.front().first);
  }
}

TYPED_TEST(HoleMapTest, MatchesAListUnderRandomEdits) {
  std::mt19937 random(7);
  TypeParam map;
  Reference expected;
  const auto name = [&] { return "c" + std::to_string(random() % 300); };
  for (int step = 0; step < 6000; ++step) {
    const std::string key = name();
    const auto at = std::find_if(expected.begin(), expected.end(),
                                 [&](const auto& e) { return e.first == key; });
    const double v = step;
    switch (random() % 4) {
      case 0: {  // store: a stored name keeps its place
        EXPECT_EQ(map.insert_or_assign(std::string(key), double{v}).second, at == expected.end());
        if (at == expected.end()) {
          expected.emplace_back(key, v);
        } else {
          at->second = v;
        }
        break;
      }
      case 1: {  // insert: a stored name keeps its value
        const auto [it, added] = map.insert({key, v});
        EXPECT_EQ(added, at == expected.end());
        EXPECT_EQ(it->first, key);
        if (added) expected.emplace_back(key, v);
        break;
      }
      default: {  // removal, twice as often, so that the holes are squeezed again and again
        if (step % 2 == 0) {
          const std::optional<double> taken = map.take(key);
          ASSERT_EQ(taken.has_value(), at != expected.end());
          if (taken) {
            EXPECT_EQ(*taken, at->second);
          }
        } else if (at != expected.end()) {
          map.erase(map.find(key));
        }
        if (at != expected.end()) expected.erase(at);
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

TYPED_TEST(HoleMapTest, RemovalsInAnyOrderKeepTheRestInOrder) {
  constexpr int n = 2000;
  for (const char* order : {"front to back", "back to front", "every third", "first by iterator"}) {
    SCOPED_TRACE(order);
    const bool by_iterator = std::string_view(order) == "first by iterator";
    TypeParam map;
    map.reserve(n);
    Reference expected;
    for (int i = 0; i < n; ++i) {
      map.insert_or_assign("x" + std::to_string(i), double(i));
      expected.emplace_back("x" + std::to_string(i), i);
    }
    std::vector<int> removed;
    for (int i = 0; i < n; ++i) {
      if (order[0] == 'f') removed.push_back(i);  // also by iterator
      if (order[0] == 'b') removed.push_back(n - 1 - i);
      if (order[0] == 'e' && i % 3 == 0) removed.push_back(i);
    }
    for (size_t k = 0; k < removed.size(); ++k) {
      if (by_iterator) {
        map.erase(map.begin());
      } else {
        ASSERT_TRUE(map.take("x" + std::to_string(removed[k])));
      }
      std::erase(expected,
                 std::pair<std::string, double>("x" + std::to_string(removed[k]), removed[k]));
      // The last removals squeeze a few entries at a time out of an index grown for all.
      if (k % 211 == 0 || removed.size() - k < 300) expect_same(map, expected);
    }
    expect_same(map, expected);
    // A removed name comes back last, before and after the room is given back.
    map.insert_or_assign("x0", double(-1));
    expected.emplace_back("x0", -1);
    expect_same(map, expected);
    map.shrink_to_fit();
    expect_same(map, expected);
    map.insert_or_assign("y", double(-2));
    expected.emplace_back("y", -2);
    expect_same(map, expected);
  }
}

TYPED_TEST(HoleMapTest, TheLastEntryGoesWithTheHolesBeforeIt) {
  TypeParam map;
  Reference expected;
  for (int i = 0; i < 6; ++i) {
    const std::string name(1, static_cast<char>('a' + i));
    map.insert_or_assign(std::string(name), double(i));
    expected.emplace_back(name, i);
  }
  const auto remove = [&](const std::string& name) {
    ASSERT_TRUE(map.take(name));
    std::erase_if(expected, [&](const auto& e) { return e.first == name; });
    expect_same(map, expected);
  };
  remove("b");
  remove("e");  // holes at b and e
  remove("f");  // the last: e goes with it
  remove("d");
  remove("c");  // b goes with it: no hole is left
  map.insert_or_assign("x", 9.0);
  expected.emplace_back("x", 9.0);
  expect_same(map, expected);
  remove("a");
  remove("x");
  map.insert_or_assign("y", 1.0);
  expected.emplace_back("y", 1.0);
  expect_same(map, expected);
}

TYPED_TEST(HoleMapTest, CopiesAndMoves) {
  TypeParam map;
  for (int i = 0; i < 10; ++i) map.insert_or_assign("v" + std::to_string(i), double(i));
  ASSERT_TRUE(map.take("v0") && map.take("v4"));  // holes, not yet squeezed
  const Reference expected = {{"v1", 1}, {"v2", 2}, {"v3", 3}, {"v5", 5},
                              {"v6", 6}, {"v7", 7}, {"v8", 8}, {"v9", 9}};
  TypeParam copy = map;
  copy.insert_or_assign("w", double(10));
  ASSERT_TRUE(copy.take("v9"));
  expect_same(map, expected);
  // The stepped copy: whole, or the first failure of a step.
  int steps = 0;
  const auto counted = [&](double) -> Status {
    ++steps;
    return {};
  };
  TypeParam stepped = TypeParam::copy_of(map, counted).value();
  EXPECT_EQ(steps, 10);  // holes included
  stepped.insert_or_assign("u", double(11));
  expect_same(map, expected);
  ASSERT_TRUE(stepped.take("u"));
  expect_same(stepped, expected);
  const auto stopped = TypeParam::copy_of(
      map, [&](double) -> Status { return --steps > 5 ? Status{} : fail(Error::interrupted()); });
  EXPECT_EQ(stopped.error().kind(), ErrorKind::Interrupted);
  TypeParam moved = std::move(map);
  expect_same(moved, expected);
  expect_same(map, {});  // NOLINT(bugprone-use-after-move): a moved-from map is empty
  map.insert_or_assign("z", double(0));
  expect_same(map, {{"z", 0}});
}

// Taking back a run of stores leaves the map as it was before them, whether the run is short
// (each unlinked) or most of the map (the index built again), with holes before the run or none;
// the map then takes the same names again, and a name whose probe run crossed the run's is found.
TYPED_TEST(HoleMapTest, TakeBackLeavesTheMapAsBeforeTheRun) {
  struct Case {
    int before;
    int run;
    bool holes;
  };
  for (const Case c : {Case{500, 10, false}, Case{500, 10, true}, Case{40, 900, false},
                       Case{40, 900, true}, Case{0, 50, false}, Case{300, 300, true}}) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.run) +
                 (c.holes ? ", holes" : ""));
    TypeParam map;
    Reference expected;
    for (int i = 0; i < c.before; ++i) {
      map.insert_or_assign("k" + std::to_string(i), double(i));
      expected.emplace_back("k" + std::to_string(i), i);
    }
    if (c.holes) {
      for (int i = 0; i < c.before; i += 7) {
        ASSERT_TRUE(map.take("k" + std::to_string(i)));
        std::erase_if(expected, [&](const auto& e) { return e.first == "k" + std::to_string(i); });
      }
    }
    const size_t mark = map.mark();
    for (int i = 0; i < c.run; ++i) map.insert_or_assign("r" + std::to_string(i), double(-i));
    map.take_back(mark);
    expect_same(map, expected);
    for (int i = 0; i < c.run; ++i) EXPECT_FALSE(map.contains("r" + std::to_string(i))) << i;
    for (int i = 0; i < c.before; i += 7) {
      EXPECT_EQ(map.contains("k" + std::to_string(i)), !c.holes) << i;
    }
    map.take_back(map.mark());  // nothing to take back
    expect_same(map, expected);
    for (int i = 0; i < 20; ++i) {
      map.insert_or_assign("r" + std::to_string(i), double(i));
      expected.emplace_back("r" + std::to_string(i), i);
    }
    if (!expected.empty()) {
      ASSERT_TRUE(map.take(expected.front().first));
      expected.erase(expected.begin());
    }
    expect_same(map, expected);
  }
}

// A release empties the map at once and steps once per entry, holes included; a failing step
// ends it with the map empty all the same.
TYPED_TEST(HoleMapTest, ReleaseStepsPerEntry) {
  for (const int stop_at : {0, 3}) {
    TypeParam map;
    for (int i = 0; i < 8; ++i) map.insert_or_assign("v" + std::to_string(i), double(i));
    ASSERT_TRUE(map.take("v2"));
    int steps = 0;
    const Status released = map.release(
        [&]() -> Status { return ++steps == stop_at ? fail(Error::interrupted()) : Status{}; });
    EXPECT_EQ(steps, stop_at == 0 ? 8 : stop_at);
    EXPECT_EQ(released.has_value(), stop_at == 0);
    expect_same(map, {});
    map.insert_or_assign("v1", double(1));
    expect_same(map, {{"v1", 1}});
  }
}

}  // namespace
}  // namespace ov
