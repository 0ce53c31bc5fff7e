// The ChaCha stream generator with 12 rounds: 32-byte key, 64-bit block counter and 64-bit
// stream number (not the 32-bit counter layout of RFC 8439), and the ways to key it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ov {

using ChaChaKey = std::array<uint8_t, 32>;

/// The sixteen output words of one block: the state (constants, key as little-endian words,
/// counter low then high, stream low then high) after `rounds` rounds, plus the state itself.
void chacha_block(const ChaChaKey& key, uint64_t counter, uint64_t stream, int rounds,
                  uint32_t out[16]) noexcept;

// Output words form one stream, block 0's words in state order, then block 1's, and so on; four
// blocks are computed per refill, which the stream does not show.
class ChaCha12 {
 public:
  explicit ChaCha12(const ChaChaKey& key, uint64_t stream = 0) noexcept
      : key_(key), stream_(stream) {}

  /// The next word of the stream.
  uint32_t next_u32() noexcept {
    if (index_ == kBufferWords) refill();
    return buffer_[index_++];
  }
  /// The next two words, the first as the low half, also across a refill.
  uint64_t next_u64() noexcept {
    const uint64_t low = next_u32();
    return low | (static_cast<uint64_t>(next_u32()) << 32);
  }

 private:
  static constexpr size_t kBlocks = 4;
  static constexpr size_t kBufferWords = 16 * kBlocks;
  void refill() noexcept;

  ChaChaKey key_;
  uint64_t stream_;
  uint64_t counter_ = 0;
  size_t index_ = kBufferWords;
  std::array<uint32_t, kBufferWords> buffer_{};
};

/// The key of a 64-bit seed: eight PCG32 steps, each word little-endian, in order.
[[nodiscard]] ChaChaKey pcg32_key(uint64_t seed) noexcept;

/// 32 bytes from the operating system's random source. Panics when it cannot supply them.
[[nodiscard]] ChaChaKey os_random_key();

}  // namespace ov
