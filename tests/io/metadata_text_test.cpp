// Tests of the metadata text: separators, wrapping at column 80, and the long first entry.
#include "io/metadata_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

std::string text(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  fmt_metadata(out, entries);
  return out;
}

TEST(MetadataTextTest, ShortEntriesOnOneLine) {
  EXPECT_EQ(text({}), "{}");
  EXPECT_EQ(text({{"a", "1"}}), "{'a': '1'}");
  EXPECT_EQ(text({{"a", "1"}, {"b", "x y"}}), "{'a': '1', 'b': 'x y'}");
}

TEST(MetadataTextTest, WrapsBeforeAnEntryPassingColumn80) {
  // 1 + 78 = 79 columns fit; the second entry would pass 80 and starts a new line.
  const std::string fits(72, 'v');  // "'k': '" + 72 + "'" = 78
  EXPECT_EQ(text({{"k", fits}}), "{'k': '" + fits + "'}");
  EXPECT_EQ(text({{"k", fits}, {"b", "2"}}), "{'k': '" + fits + "',\n  'b': '2'}");
  const std::string long_value(73, 'v');  // 79 columns: with the brace, 80 + ... passes
  EXPECT_EQ(text({{"k", long_value + "w"}}), "{\n  'k': '" + long_value + "w'}");
}

}  // namespace
}  // namespace ov
