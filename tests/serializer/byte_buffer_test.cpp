// The growing byte buffer: contents kept through growth, moves and shrinking.
#include "serializer/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace ov {
namespace {

TEST(ByteBufferTest, GrowsShrinksAndMovesWithItsBytes) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(buffer.view().empty());
  std::vector<uint8_t> expected;
  // Pieces of uneven sizes through many growths, each written into the room before its commit.
  for (size_t piece = 1; expected.size() < (size_t{3} << 20); piece = piece * 3 + 1) {
    const std::span<uint8_t> room = buffer.room(piece);
    ASSERT_GE(room.size(), piece);
    for (size_t i = 0; i < piece; ++i) room[i] = static_cast<uint8_t>(expected.size() + i * 7);
    for (size_t i = 0; i < piece; ++i) expected.push_back(room[i]);
    buffer.commit(piece);
    ASSERT_EQ(buffer.size(), expected.size());
  }
  // Room asked for and not used is no part of the contents.
  (void)buffer.room(12345);
  buffer.shrink_to_fit();
  EXPECT_TRUE(std::ranges::equal(buffer.view(), expected));
  ByteBuffer moved = std::move(buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(std::ranges::equal(moved.view(), expected));
  ByteBuffer other;
  other = std::move(moved);
  EXPECT_TRUE(std::ranges::equal(other.view(), expected));
  ByteBuffer none;
  (void)none.room(10);
  none.shrink_to_fit();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.data(), nullptr);
}

}  // namespace
}  // namespace ov
