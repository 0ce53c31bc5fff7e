// The byte digest: 16-byte steps folded by a 128-bit multiply.
#include "hashing/digest.hpp"

#include <cstring>

namespace ov {

namespace {

inline uint64_t load64(const char* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // Words are always read as little-endian, so big- and little-endian hosts give the same digest.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline uint64_t load32(const char* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Folding the product's high half into its low half lets the high bits of both factors reach the
// result.
inline uint64_t mix(uint64_t a, uint64_t c) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * c;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace

uint64_t digest_bytes(std::string_view bytes) noexcept {
  const char* b = bytes.data();
  const size_t n = bytes.size();
  uint64_t s0 = 0x243f6a8885a308d3ull;
  uint64_t s1 = 0x13198a2e03707344ull;
  // Short inputs load windows from both ends, overlapping when n is small: n = 12 reads bytes 0..7
  // and 4..11; n = 3 uses bytes 0, 2 and 1.
  if (n <= 16) {
    if (n >= 8) {
      s0 ^= load64(b);
      s1 ^= load64(b + n - 8);
    } else if (n >= 4) {
      s0 ^= load32(b);
      s1 ^= load32(b + n - 4);
    } else if (n > 0) {
      const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(b[i])); };
      s0 ^= byte(0);
      s1 ^= byte(n - 1) * 256 + byte(n / 2);
    }
  } else {
    // The loop stops before the final 16 bytes, which the two closing loads cover: n = 20 mixes
    // bytes 0..15, then loads 4..11 and 12..19.
    for (size_t off = 0; off < n - 16; off += 16) {
      const uint64_t t = mix(s0 ^ load64(b + off), 0xa4093822299f31d0ull ^ load64(b + off + 8));
      s0 = s1;
      s1 = t;
    }
    s0 ^= load64(b + n - 16);
    s1 ^= load64(b + n - 8);
  }
  // XORing in n makes the length part of the digest as well as the bytes.
  return mix(s0, s1) ^ n;
}

}  // namespace ov
