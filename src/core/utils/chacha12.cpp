// ChaCha blocks, the buffered generator, and its keys.
#include "core/utils/chacha12.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/panic.hpp"

namespace ov {

namespace {

// Builds ChaCha output blocks from a 32-byte key, a 64-bit block counter and a 64-bit stream
// number, and keys the generator. `refill` fills `ChaCha12`'s buffer with four consecutive
// 12-round blocks and advances `counter_` past them, so `next_u32` reads words in block order.
// Keys come either from a 64-bit seed through eight PCG32 steps or from the operating system's
// `getrandom`.
inline uint32_t load_le(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void quarter(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) noexcept {
  a += b;
  d ^= a;
  d = std::rotl(d, 16);
  c += d;
  b ^= c;
  b = std::rotl(b, 12);
  a += b;
  d ^= a;
  d = std::rotl(d, 8);
  c += d;
  b ^= c;
  b = std::rotl(b, 7);
}

}  // namespace

void chacha_block(const ChaChaKey& key, uint64_t counter, uint64_t stream, int rounds,
                  uint32_t out[16]) noexcept {
  uint32_t in[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};  // "expand 32-byte k"
  for (int i = 0; i < 8; ++i) in[4 + i] = load_le(key.data() + 4 * i);
  in[12] = static_cast<uint32_t>(counter);
  in[13] = static_cast<uint32_t>(counter >> 32);
  in[14] = static_cast<uint32_t>(stream);
  in[15] = static_cast<uint32_t>(stream >> 32);
  uint32_t x[16];
  std::memcpy(x, in, sizeof x);
  // Each pass does a column round and then a diagonal round, so 12 rounds take six passes.
  for (int r = 0; r < rounds; r += 2) {
    quarter(x[0], x[4], x[8], x[12]);
    quarter(x[1], x[5], x[9], x[13]);
    quarter(x[2], x[6], x[10], x[14]);
    quarter(x[3], x[7], x[11], x[15]);
    quarter(x[0], x[5], x[10], x[15]);
    quarter(x[1], x[6], x[11], x[12]);
    quarter(x[2], x[7], x[8], x[13]);
    quarter(x[3], x[4], x[9], x[14]);
  }
  // The input words are added back one by one, each sum wrapping modulo 2^32.
  for (int i = 0; i < 16; ++i) out[i] = x[i] + in[i];
}

// With counter 0, the first refill makes blocks 0 to 3 and the next makes blocks 4 to 7. Setting
// `index_` to 0 makes `next_u32` read from the start of the buffer.
void ChaCha12::refill() noexcept {
  for (size_t b = 0; b < kBlocks; ++b)
    chacha_block(key_, counter_ + b, stream_, 12, &buffer_[16 * b]);
  counter_ += kBlocks;
  index_ = 0;
}

ChaChaKey pcg32_key(uint64_t seed) noexcept {
  constexpr uint64_t kMul = 6364136223846793005ull;
  constexpr uint64_t kInc = 11634580027462260723ull;
  ChaChaKey key{};
  uint64_t state = seed;
  for (size_t i = 0; i < 8; ++i) {
    state = state * kMul + kInc;
    const uint32_t xorshifted = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
    // The top five bits of the state choose the rotation, from 0 to 31.
    const uint32_t word = std::rotr(xorshifted, static_cast<int>(state >> 59));
    for (size_t b = 0; b < 4; ++b) key[4 * i + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  return key;
}

ChaChaKey os_random_key() {
  ChaChaKey key{};
  size_t filled = 0;
  while (filled < key.size()) {
    // `getrandom` can fill fewer bytes than asked for, so the loop continues from `filled`. An
    // EINTR interruption is retried.
    const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      panic(std::string("the operating system could not supply random bytes: ") +
            std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return key;
}

}  // namespace ov
