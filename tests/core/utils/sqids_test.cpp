// Tests of the Sqids encoder under its default settings.
#include "core/utils/sqids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/utils/sqids_blocklist.hpp"

namespace ov {
namespace {

// Each case pins the exact id for a list of numbers under the default settings. The empty list
// gives the empty id.
TEST(SqidsTest, KnownVectors) {
  struct Case {
    std::vector<uint64_t> numbers;
    const char* id;
  };
  const Case cases[] = {
      {{}, ""},
      {{0}, "bM"},
      {{1}, "Uk"},
      {{2}, "gb"},
      {{3}, "Ef"},
      {{4}, "Vq"},
      {{5}, "uw"},
      {{6}, "OI"},
      {{7}, "AX"},
      {{8}, "p6"},
      {{9}, "nJ"},
      {{1, 2, 3}, "86Rf07"},
      {{0, 0}, "SvIz"},
      {{0, 1}, "n3qa"},
      {{0, 9}, "moxr"},
      {{1, 0}, "nWqP"},
      {{9, 0}, "m2xn"},
      // "aho1e" is a blocked word: the next attempt gives the id.
      {{4572721}, "JExTR"},
  };
  for (const Case& c : cases) {
    // The expected id labels any failure in this case.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sqids_encode(c.numbers), c.id);
  }
  // The one-number overload must give the same id as the list {1}.
  EXPECT_EQ(sqids_encode(uint64_t{1}), "Uk");
}

TEST(SqidsTest, BlocklistIsSortedLowerCaseWords) {
  // Sorted with no equal neighbours means strictly ascending, with no duplicate words.
  EXPECT_TRUE(std::is_sorted(kSqidsBlocklist.begin(), kSqidsBlocklist.end()));
  EXPECT_EQ(std::adjacent_find(kSqidsBlocklist.begin(), kSqidsBlocklist.end()),
            kSqidsBlocklist.end());
  for (std::string_view word : kSqidsBlocklist) {
    // Every word has at least three characters, and those are only lower-case ASCII letters and
    // digits.
    EXPECT_GE(word.size(), 3u);
    EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    })) << word;
  }
}

TEST(SqidsTest, DistinctShortIdsWithoutBlockedWords) {
  std::set<std::string> seen;
  // For 0 to 4999, each id must differ from all earlier ones. Lower-cased, it must equal no
  // blocked word of three or fewer characters.
  for (uint64_t n = 0; n < 5000; ++n) {
    const std::string id = sqids_encode(n);
    EXPECT_TRUE(seen.insert(id).second) << n;
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view word : kSqidsBlocklist) {
      if (word.size() <= 3) {
        EXPECT_NE(lower, word) << n;
      }
    }
  }
}

TEST(SqidsTest, LargestNumber) {
  const std::string id = sqids_encode(UINT64_MAX);
  EXPECT_EQ(id.size(), 12u);  // prefix and eleven base-61 digits
  // Neighbouring numbers at the top of the range still get different ids.
  EXPECT_NE(id, sqids_encode(UINT64_MAX - 1));
}

}  // namespace
}  // namespace ov
