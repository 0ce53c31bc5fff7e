// Index sorts: every batch shape, through the counting passes or the comparison sort, comes out
// exactly as `std::stable_sort` orders it, items of one key in their input order, also when the
// sort steps a caller's poll; a failed step ends it.
#include "core/utils/index_sort.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ov {
namespace {

// `position` is the item's place in the input, so a tie broken out of order shows.
struct Item {
  uint32_t major;
  uint32_t minor;
  size_t position;
  bool operator==(const Item&) const = default;
};

enum class Keys { Dense, AtBound, PastBound, Sparse, OneIndex, Ascending, Descending, Top };

const char* name(Keys k) {
  switch (k) {
    case Keys::Dense:
      return "dense";
    case Keys::AtBound:
      return "span 2n";
    case Keys::PastBound:
      return "span 2n+1";
    case Keys::Sparse:
      return "sparse";
    case Keys::OneIndex:
      return "one index";
    case Keys::Ascending:
      return "ascending";
    case Keys::Descending:
      return "descending";
    case Keys::Top:
      return "top of range";
  }
  return "";
}

// `n` keys of one shape. The bound shapes hold both ends of their span, so the span is exact.
std::vector<uint32_t> make_keys(Keys shape, size_t n, std::mt19937_64& rng) {
  const auto span = [&](uint64_t width) {
    return std::uniform_int_distribution<uint64_t>(0, width - 1);
  };
  std::vector<uint32_t> keys(n);
  if (n == 0) return keys;
  const uint32_t base = 1000;
  switch (shape) {
    case Keys::Dense: {
      auto d = span(n / 4 + 1);
      for (auto& k : keys) k = base + static_cast<uint32_t>(d(rng));
      break;
    }
    case Keys::AtBound:
    case Keys::PastBound: {
      const uint64_t width = 2 * n + (shape == Keys::PastBound ? 1 : 0);
      auto d = span(width);
      for (auto& k : keys) k = base + static_cast<uint32_t>(d(rng));
      keys.front() = base;
      keys.back() = base + static_cast<uint32_t>(width - 1);
      break;
    }
    case Keys::Sparse: {
      auto d = span(uint64_t{1} << 32);
      for (auto& k : keys) k = static_cast<uint32_t>(d(rng));
      break;
    }
    case Keys::OneIndex:
      for (auto& k : keys) k = 7;
      break;
    case Keys::Ascending:
    case Keys::Descending: {
      auto d = span(n / 2 + 1);
      for (auto& k : keys) k = static_cast<uint32_t>(d(rng));
      std::sort(keys.begin(), keys.end());
      if (shape == Keys::Descending) std::reverse(keys.begin(), keys.end());
      break;
    }
    case Keys::Top: {
      auto d = span(n + 1);
      for (auto& k : keys) k = UINT32_MAX - static_cast<uint32_t>(d(rng));
      keys.back() = UINT32_MAX;
      break;
    }
  }
  return keys;
}

std::vector<Item> make_items(Keys major, Keys minor, size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::vector<uint32_t> a = make_keys(major, n, rng), b = make_keys(minor, n, rng);
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = {a[i], b[i], i};
  return items;
}

const Keys kAllKeys[] = {Keys::Dense,    Keys::AtBound,   Keys::PastBound,  Keys::Sparse,
                         Keys::OneIndex, Keys::Ascending, Keys::Descending, Keys::Top};
// Around the linear store's merge threshold (32), then batches where the counting pays off.
const size_t kSizes[] = {0, 1, 2, 31, 32, 33, 257, 5000, 70'000};
// Pairs take every combination of shapes, so their largest batch is smaller.
const size_t kPairSizes[] = {0, 1, 2, 33, 257, 5000};
const uint64_t kSeeds[] = {1, 2, 3};

// A step that never stops the sort.
Status no_stop(uint64_t) { return {}; }

TEST(IndexSortTest, OneKeyMatchesStableSort) {
  const auto key = [](const Item& t) { return t.major; };
  for (Keys shape : kAllKeys) {
    for (size_t n : kSizes) {
      for (uint64_t seed : kSeeds) {
        SCOPED_TRACE(std::string(name(shape)) + ", n=" + std::to_string(n) +
                     ", seed=" + std::to_string(seed));
        // The minor key is noise here: items equal in `major` must keep input order.
        const std::vector<Item> in = make_items(shape, Keys::Sparse, n, seed);
        std::vector<Item> expected = in;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Item& a, const Item& b) { return a.major < b.major; });
        std::vector<Item> out = {{1, 2, 3}};  // replaced, not appended to
        stable_sort_by_index(std::span<const Item>(in), out, key);
        ASSERT_EQ(out, expected);
        std::vector<Item> stepped;
        ASSERT_TRUE(stable_sort_by_index(std::span<const Item>(in), stepped, key, no_stop));
        ASSERT_EQ(stepped, expected);
      }
    }
  }
}

TEST(IndexSortTest, KeyPairsMatchStableSort) {
  const auto major = [](const Item& t) { return t.major; };
  const auto minor = [](const Item& t) { return t.minor; };
  const auto by_pair = [](const Item& a, const Item& b) {
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
  };
  for (Keys rows : kAllKeys) {
    for (Keys columns : kAllKeys) {
      for (size_t n : kPairSizes) {
        for (uint64_t seed : kSeeds) {
          SCOPED_TRACE(std::string(name(rows)) + " by " + name(columns) +
                       ", n=" + std::to_string(n) + ", seed=" + std::to_string(seed));
          // Ties within one pair come from the one-index and dense shapes.
          std::vector<Item> items = make_items(rows, columns, n, seed);
          std::vector<Item> stepped = items;
          std::vector<Item> expected = items;
          std::stable_sort(expected.begin(), expected.end(), by_pair);
          stable_sort_by_index_pair(items, major, minor);
          ASSERT_EQ(items, expected);
          ASSERT_TRUE(stable_sort_by_index_pair(stepped, major, minor, no_stop));
          ASSERT_EQ(stepped, expected);
        }
      }
    }
  }
}

TEST(IndexSortTest, AFailedStepEndsTheSort) {
  for (Keys shape : {Keys::Dense, Keys::Sparse}) {
    const std::vector<Item> in = make_items(shape, shape, 70'000, 1);
    std::vector<Item> out = {{1, 2, 3}};
    int steps = 0;
    const auto stop_third = [&](uint64_t) -> Status {
      if (++steps < 3) return {};
      return fail(Error::interrupted());
    };
    const Status sorted = stable_sort_by_index(
        std::span<const Item>(in), out, [](const Item& t) { return t.major; }, stop_third);
    ASSERT_FALSE(sorted);
    EXPECT_EQ(sorted.error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(out, (std::vector<Item>{{1, 2, 3}}));
    steps = 0;
    std::vector<Item> items = in;
    EXPECT_FALSE(stable_sort_by_index_pair(
        items, [](const Item& t) { return t.major; }, [](const Item& t) { return t.minor; },
        stop_third));
  }
}

// The bound on the counter table: at most twice the batch, computed without overflow at the
// top of the index range.
TEST(IndexSortTest, CountingPaysOnlyWithinTwiceTheBatch) {
  struct Case {
    uint32_t lo, hi;
    size_t n;
    bool pays;
  };
  const Case cases[] = {
      {0, 0, 1, true},
      {0, 1, 1, true},
      {0, 2, 1, false},
      {1000, 1000 + 2 * 40 - 1, 40, true},
      {1000, 1000 + 2 * 40, 40, false},
      {UINT32_MAX - 1, UINT32_MAX, 1, true},
      {0, UINT32_MAX, 1'000'000, false},
      {0, UINT32_MAX, size_t{1} << 31, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counting_sort_pays(c.lo, c.hi, c.n), c.pays) << c.lo << ".." << c.hi << " n=" << c.n;
  }
}

}  // namespace
}  // namespace ov
