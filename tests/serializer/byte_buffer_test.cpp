// The growing byte buffer: contents kept through growth, moves and shrinking.
#include "serializer/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "../base/interrupt_scope.hpp"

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

// `n` bytes of a pattern, written into the buffer in pieces of 100 KiB.
std::vector<uint8_t> fill(ByteBuffer& buffer, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 4099);
  for (size_t at = 0; at < n;) {
    const size_t piece = std::min(n - at, size_t{100} << 10);
    std::memcpy(buffer.room(piece).data(), bytes.data() + at, piece);
    buffer.commit(piece);
    at += piece;
  }
  return bytes;
}

// A large block shrunk to a few bytes grows again from there with its bytes, by small steps and by
// a large one.
TEST(ByteBufferTest, ShrunkLargeBlockGrowsAgain) {
  ByteBuffer buffer;
  (void)buffer.room(size_t{2} << 20);
  const uint8_t head[] = {1, 2, 3, 4, 5};
  std::memcpy(buffer.room(5).data(), head, 5);
  buffer.commit(5);
  buffer.shrink_to_fit();
  std::vector<uint8_t> expected(head, head + 5);
  for (const size_t piece : {size_t{100}, size_t{9000}, size_t{3} << 20}) {
    const std::span<uint8_t> room = buffer.room(piece);
    for (size_t i = 0; i < piece; ++i) room[i] = static_cast<uint8_t>(i % 251);
    for (size_t i = 0; i < piece; ++i) expected.push_back(static_cast<uint8_t>(i % 251));
    buffer.commit(piece);
    ASSERT_TRUE(std::ranges::equal(buffer.view(), expected)) << piece;
  }
}

#if defined(__linux__)
// Releasing asks the poll between pieces of a large block; stopped, the buffer keeps its first
// bytes as they were, and the next release goes on from there. A small block goes at once.
TEST(ByteBufferTest, ReleaseStopsBetweenPiecesWithTheFirstBytesKept) {
  ByteBuffer buffer;
  const std::vector<uint8_t> bytes = fill(buffer, (size_t{24} << 20) + 12345);
  buffer.shrink_to_fit();
  size_t stops = 0;
  for (size_t before = buffer.size();; before = buffer.size()) {
    InterruptPoll poll(1);  // asks before every piece: one piece goes, then it stops
    testing::InterruptAfter stop(2);
    const Status released = buffer.release(poll);
    if (released) break;
    EXPECT_EQ(released.error().kind(), ErrorKind::Interrupted);
    ++stops;
    ASSERT_LT(buffer.size(), before);
    ASSERT_FALSE(buffer.empty());
    ASSERT_TRUE(std::ranges::equal(buffer.view(), std::span(bytes).first(buffer.size())));
  }
  EXPECT_GE(stops, 5u);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.data(), nullptr);

  ByteBuffer small;
  (void)fill(small, 5000);
  testing::InterruptAfter stop(1);
  InterruptPoll poll(1);
  EXPECT_TRUE(small.release(poll));
  EXPECT_TRUE(small.empty());
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}
#endif

}  // namespace
}  // namespace ov
