// Tests of long UTF-8 texts measured and copied into code units: every width of sequence, every
// kind of malformed one, sequences across the pieces between two polls, and stops at each poll.
#include "core/utils/utf8_units.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "core/utils/unicode.hpp"

namespace ov {
namespace {

// The code points of a well-formed text, by the one-at-a-time decoder.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0, length = 0; i < text.size(); i += length)
    out.push_back(decode_utf8(text.substr(i), length));
  return out;
}

// The text measured, then copied into units of the width its extent asks for, read back as
// code points.
template <class Unit>
std::vector<char32_t> copied(std::string_view text, size_t chars) {
  std::vector<Unit> units(chars);
  InterruptPoll poll;
  EXPECT_TRUE(copy_utf8(text, units.data(), poll));
  return std::vector<char32_t>(units.begin(), units.end());
}

std::optional<Utf8Extent> measured(std::string_view text) {
  InterruptPoll poll;
  return measure_utf8(text, poll).value();
}

TEST(Utf8UnitsTest, WellFormedTextsOfEveryWidth) {
  struct Case {
    const char* text;
    size_t chars;
    char32_t max;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"plain ASCII, longer than eight bytes", 36, 0x7F},
      {"caf\u00e9", 4, 0xE9},
      {"\u00ff\u0080", 2, 0xFF},
      {"rule \u2500\u2500 and \uffff", 13, 0xFFFF},
      {"\U0001d400 bold A, \U0010ffff last", 16, 0x10FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Utf8Extent> extent = measured(c.text);
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->chars, c.chars);
    EXPECT_EQ(extent->max, c.max);
    const std::vector<char32_t> expected = code_points(c.text);
    EXPECT_EQ(copied<uint32_t>(c.text, c.chars), expected);
    if (c.max <= 0xFFFF) {
      EXPECT_EQ(copied<uint16_t>(c.text, c.chars), expected);
    }
    if (c.max <= 0xFF) {
      EXPECT_EQ(copied<uint8_t>(c.text, c.chars), expected);
    }
  }
}

TEST(Utf8UnitsTest, MalformedTextsAreRefused) {
  const std::string cases[] = {
      "\x80",                        // a continuation byte first
      "ab\xff",                      // never in UTF-8
      "\xc0\xaf",                    // overlong slash
      "\xc1\xbf",                    // overlong, two bytes
      "\xe0\x9f\xbf",                // overlong, three bytes
      "\xf0\x8f\xbf\xbf",            // overlong, four bytes
      "\xed\xa0\x80",                // a surrogate
      "\xf4\x90\x80\x80",            // past U+10FFFF
      "\xf5\x80\x80\x80",            // a lead byte past U+10FFFF
      "\xc3",                        // cut short
      "\xe2\x94",                    // cut short
      "\xf0\x9d\x90",                // cut short
      "\xe2\x41\x80",                // a lead byte then ASCII
      "eight ok\xc3\x28 then more",  // a bad sequence after eight ASCII bytes
  };
  for (const std::string& text : cases)
    EXPECT_FALSE(measured(text)) << ::testing::PrintToString(text);
}

// A text of several pieces with a character of each width across the end of the first piece:
// both walks go on after it as the one-at-a-time decoder does.
TEST(Utf8UnitsTest, SequencesAcrossPieces) {
  constexpr size_t kPiece = size_t{1} << 16;
  for (const std::string_view across : {"\u00e9", "\u2500", "\U0001d400"}) {
    SCOPED_TRACE(across.size());
    for (size_t before = kPiece - across.size() + 1; before < kPiece; ++before) {
      std::string text(before, 'a');
      text += across;
      for (int k = 0; k < 3000; ++k) text += k % 5 == 0 ? "\u2500x" : "abc";
      const std::optional<Utf8Extent> extent = measured(text);
      ASSERT_TRUE(extent);
      const std::vector<char32_t> expected = code_points(text);
      EXPECT_EQ(extent->chars, expected.size());
      EXPECT_EQ(copied<uint32_t>(text, extent->chars), expected);
    }
  }
}

TEST(Utf8UnitsTest, LongTextsStopAtEveryPoll) {
  std::string text;
  for (int k = 0; k < 200000; ++k) text += k % 7 == 0 ? "\u2500\u2500 " : "cell ";
  const auto both = [&]() -> Result<std::vector<uint16_t>> {
    InterruptPoll poll;
    const std::optional<Utf8Extent> extent = OV_TRY(measure_utf8(text, poll));
    std::vector<uint16_t> units(extent.value().chars);
    OV_TRY(copy_utf8(text, units.data(), poll));
    return units;
  };
  const auto [got, polls] = testing::stop_at_every_poll(both);
  const std::vector<char32_t> expected = code_points(text);
  EXPECT_EQ(std::vector<char32_t>(got->begin(), got->end()), expected);
  EXPECT_GE(polls, 4);
  // A text of a few kilobytes never asks.
  testing::InterruptAfter stop(1);
  InterruptPoll poll;
  EXPECT_TRUE(measure_utf8(std::string(4000, 'a'), poll));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
