// Tests of the variable-name hash against SipHash-1-3 values of the interpreter's seedless hash.
#include "core/utils/name_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace ov {
namespace {

using namespace std::string_view_literals;

// Reference values: CPython's bytes hash with hash randomisation off, which is SipHash-1-3 with
// zero keys (one full block and a tail; exactly one block; a tail only).
TEST(NameHashTest, SipHash13WithZeroKeys) {
  EXPECT_EQ(siphash13("abcdefgh12345"sv), 15412854867247066816ull);
  EXPECT_EQ(siphash13("abcdefgh"sv), 4574395652268504554ull);
  EXPECT_EQ(siphash13("abcdefg\xff"sv), 2492161047327640297ull);
}

TEST(NameHashTest, NameBytesThenTerminator) {
  EXPECT_EQ(variable_name_hash("x"), 8312289520117458465);
  EXPECT_EQ(variable_name_hash("abcdefgh12345"), -6737299612282590575);
  EXPECT_EQ(variable_name_hash("\xc3\xa9"), -2960824319914146893);  // "é" as UTF-8
  EXPECT_EQ(variable_name_hash("abcdefg"), 2492161047327640297);
}

}  // namespace
}  // namespace ov
