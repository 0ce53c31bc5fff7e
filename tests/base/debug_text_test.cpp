// Tests of string-literal quoting for Debug texts.
#include "base/debug_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

TEST(DebugTextTest, QuotesAndEscapes) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"x", R"("x")"},
      {"a\"b\nc", R"("a\"b\nc")"},
      {"back\\slash", R"("back\\slash")"},
      {"\t\r", R"("\t\r")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"it's", R"("it's")"},
      {"caf\u00e9 \u4e2d", "\"caf\u00e9 \u4e2d\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(debug_quoted(c.text), c.quoted);
  }
}

// The quoted form is appended, and what the string already held stays in front of it.
TEST(DebugTextTest, AppendsAfterExistingText) {
  std::string out = "ErrString(";
  append_debug_quoted(out, "x");
  out += ")";
  EXPECT_EQ(out, R"(ErrString("x"))");
}

}  // namespace
}  // namespace ov
