// Seedless 64-bit digest of byte strings and the word-folding hasher of content hashes.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace ov {

/// Digest of a byte string: the same bytes give the same value in every process.
uint64_t digest_bytes(std::string_view bytes) noexcept;

// Folds 64-bit words into one state; arithmetic wraps modulo 2^64.
class ContentHasher {
 public:
  void write(uint64_t word) noexcept { h_ = (h_ + word) * 0xf1357aea2e62a9c5ull; }
  /// A float enters as its bit pattern, unnormalised (0.0 and -0.0 differ, NaNs by payload).
  void write_f64(double value) noexcept { write(std::bit_cast<uint64_t>(value)); }
  /// The byte length, then the digest of the bytes.
  void write_text(std::string_view text) noexcept {
    write(text.size());
    write(digest_bytes(text));
  }
  uint64_t finish() const noexcept { return std::rotl(h_, 26); }

 private:
  uint64_t h_ = 0;
};

}  // namespace ov
