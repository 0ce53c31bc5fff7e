// zstd frames written from input given in pieces.
#include "serializer/zstd_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace ov {
namespace {

Bytes frame_in_pieces(ByteView payload, size_t piece, int level = 3) {
  auto compressor = ZstdCompressor::create(level);
  EXPECT_TRUE(compressor);
  for (size_t at = 0; at < payload.size(); at += piece)
    EXPECT_TRUE(compressor->add(payload.subspan(at, std::min(piece, payload.size() - at))));
  return std::move(*compressor).finish().value();
}

// Contents that zstd treats differently: incompressible, runs, short repeats, and lines of names
// and numbers like a pass's artifact.
Bytes contents(int kind, size_t size) {
  std::mt19937 rng(static_cast<unsigned>(size) * 4 + static_cast<unsigned>(kind));
  Bytes out;
  out.reserve(size + 32);
  while (out.size() < size) {
    switch (kind) {
      case 0:
        out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 1:
        out.insert(out.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 3));
        break;
      case 2:
        out.push_back(static_cast<uint8_t>(rng() % 7));
        break;
      default: {
        const std::string entry = "x" + std::to_string(out.size() % 99991) + "_b" +
                                  std::to_string(rng() % 4) + "\x10" + std::to_string(rng() % 11);
        out.insert(out.end(), entry.begin(), entry.end());
      }
    }
  }
  out.resize(size);
  return out;
}

// The frame of an input fed in pieces is byte for byte the frame of the whole input given in one
// call, whatever the cut: around zstd's block of 128 KiB and its multiples, and across sizes of
// several blocks.
TEST(ZstdStreamTest, PiecesGiveTheFrameOfTheWhole) {
  constexpr size_t kKiB = 1024;
  for (const size_t size : {size_t{0}, size_t{1}, 1000 * size_t{1}, 128 * kKiB - 1, 128 * kKiB,
                            128 * kKiB + 1, 1024 * kKiB + 1, 3 * 1024 * kKiB + 17}) {
    for (int kind = 0; kind < 4; ++kind) {
      const Bytes payload = contents(kind, size);
      const Bytes whole = zstd_compress(payload, 3).value();
      EXPECT_EQ(zstd_decompress(whole).value(), payload);
      for (const size_t piece :
           {size_t{7}, 4 * kKiB, 128 * kKiB, 128 * kKiB + 1, 1024 * kKiB, 1000 * kKiB + 3}) {
        if (piece < 4 * kKiB && size > 256 * kKiB) continue;  // a million calls tell no more
        EXPECT_EQ(frame_in_pieces(payload, piece), whole)
            << "size " << size << " kind " << kind << " piece " << piece;
      }
    }
  }
  // Other levels as well.
  const Bytes payload = contents(3, 300 * kKiB);
  for (const int level : {1, 9, 19})
    EXPECT_EQ(frame_in_pieces(payload, 64 * kKiB + 5, level), zstd_compress(payload, level).value())
        << level;
}

}  // namespace
}  // namespace ov
