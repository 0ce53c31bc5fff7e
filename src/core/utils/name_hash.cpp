// SipHash-1-3 for variable hashes.
#include "core/utils/name_hash.hpp"

#include <bit>
#include <cstring>
#include <string>

namespace ov {

namespace {

struct SipState {
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;

  // One SipRound: three add-rotate-xor steps on two lane pairs that then cross-mix; `compress`
  // runs it once per word, and the finish runs it three times.
  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  // Folds one 64-bit message word into the state: xored into v3 before the round, then into v0
  // after it.
  void compress(uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

uint64_t siphash13(std::string_view bytes) noexcept {
  SipState s;  // keys 0 and 0 leave the initial constants as they are
  // The input length rounded down to whole 8-byte words: 13 bytes give full = 8, so one word, then
  // 5 tail bytes.
  const size_t full = bytes.size() / 8 * 8;
  for (size_t i = 0; i < full; i += 8) {
    uint64_t m = 0;
    // Little-endian load, byte by byte, so the hash is the same on any host and needs no
    // alignment.
    for (size_t k = 0; k < 8; ++k) m |= uint64_t(uint8_t(bytes[i + k])) << (8 * k);
    s.compress(m);
  }
  // The last word carries the length mod 256 in its top byte and the tail bytes below it; an empty
  // input still compresses this one word.
  uint64_t last = uint64_t(bytes.size() & 0xff) << 56;
  for (size_t k = 0; full + k < bytes.size(); ++k) {
    last |= uint64_t(uint8_t(bytes[full + k])) << (8 * k);
  }
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

int64_t variable_name_hash(std::string_view name) {
  std::string fed;
  fed.reserve(name.size() + 1);
  fed.append(name);
  fed.push_back('\xff');
  auto value = static_cast<int64_t>(siphash13(fed));
  // -1 is never returned, so a hash of -1 and one of -2 both come out as -2.
  return value == -1 ? -2 : value;
}

}  // namespace ov
