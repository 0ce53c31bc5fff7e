// Tests of the ChaCha block function and generator, and of the PCG32 key. The 20-round cases are
// published vectors (RFC 7539 section 2.3.2; the all-zero key); the 12-round ones were derived
// with an independent implementation that reproduces both.
#include "core/utils/chacha12.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

std::vector<uint32_t> block_words(const ChaChaKey& key, uint64_t counter, uint64_t stream,
                                  int rounds) {
  uint32_t out[16];
  chacha_block(key, counter, stream, rounds, out);
  return std::vector<uint32_t>(out, out + 16);
}

TEST(ChaChaTest, PublishedTwentyRoundBlocks) {
  ChaChaKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  // The RFC's 96-bit nonce 00:00:00:09:00:00:00:4a:00:00:00:00 with counter 1, in the 64-bit
  // layout: counter words 1 and 0x09000000, stream words 0x4a000000 and 0.
  EXPECT_EQ(
      block_words(key, (uint64_t{0x09000000} << 32) | 1, 0x4a000000, 20),
      (std::vector<uint32_t>{0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                             0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                             0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2}));
  EXPECT_EQ(
      block_words(ChaChaKey{}, 0, 0, 20),
      (std::vector<uint32_t>{0xade0b876, 0x903df1a0, 0xe56a5d40, 0x28bd8653, 0xb819d2bd, 0x1aed8da0,
                             0xccef36a8, 0xc70d778b, 0x7c5941da, 0x8d485751, 0x3fe02477, 0x374ad8b8,
                             0xf4b8436a, 0x1ca11815, 0x69b687c3, 0x8665eeb2}));
}

TEST(ChaChaTest, TwelveRoundsZeroKey) {
  EXPECT_EQ(
      block_words(ChaChaKey{}, 0, 0, 12),
      (std::vector<uint32_t>{0x6a9af49b, 0x53f95507, 0x12ce1f81, 0xd583265f, 0xbbc32904, 0x1474e049,
                             0xa589007e, 0x5f15ae2e, 0x79f86405, 0xc0e37ad2, 0x3428e82c, 0x798cfaac,
                             0x2c9f623a, 0x1969dea0, 0x2fe80b61, 0xbe261341}));
  ChaCha12 rng(ChaChaKey{});
  EXPECT_EQ(rng.next_u32(), 0x6a9af49bu);
}

TEST(ChaChaTest, Pcg32Key) {
  EXPECT_EQ(pcg32_key(42),
            (ChaChaKey{0xa4, 0x8f, 0xa1, 0x7b, 0x58, 0x32, 0x3d, 0x0a, 0xea, 0xb8, 0xa1,
                       0xcc, 0x69, 0x01, 0x14, 0xb8, 0x2b, 0x8c, 0xc8, 0x75, 0x18, 0xb4,
                       0xf7, 0x54, 0x8d, 0x44, 0x6e, 0xa1, 0xe4, 0xdf, 0x20, 0xf2}));
  const ChaChaKey zero = pcg32_key(0);
  EXPECT_EQ(zero[0], 0xec);
  EXPECT_EQ(zero[31], 0xfe);
}

TEST(ChaChaTest, SeededStreamAcrossBlocksAndRefills) {
  const ChaChaKey key = pcg32_key(42);
  ChaCha12 rng(key);
  const uint32_t first[15] = {0x222724a2, 0x86cc7763, 0x3fad517d, 0x8af00a13, 0xde5134d1,
                              0xa2ef6071, 0xfd7630b2, 0x67e92d78, 0xf8119fea, 0x08cab0df,
                              0x9e0f81a8, 0x6a3a9ca3, 0x590878fb, 0xbcc7d8e8, 0x2f8eb737};
  for (const uint32_t w : first) EXPECT_EQ(rng.next_u32(), w);
  // Words 15 and 16 come from two blocks; the first is the low half.
  EXPECT_EQ(rng.next_u64(), 0xa11c835ed9688d9bull);

  ChaCha12 refill(key);
  for (int i = 0; i < 63; ++i) (void)refill.next_u32();
  EXPECT_EQ(refill.next_u64(), 0xee66b7a9e373bd00ull);  // words 63 and 64: across a refill
  EXPECT_EQ(refill.next_u32(), 0xec0619b0u);
  EXPECT_EQ(refill.next_u32(), 0x6c100e0fu);

  ChaCha12 far(key);
  for (int i = 0; i < 200; ++i) (void)far.next_u32();
  EXPECT_EQ(far.next_u32(), 0xbcc926f4u);
  EXPECT_EQ(ChaCha12(key, 7).next_u32(), 0xa9b5d11du);
}

TEST(ChaChaTest, OsKeysDiffer) { EXPECT_NE(os_random_key(), os_random_key()); }

}  // namespace
}  // namespace ov
