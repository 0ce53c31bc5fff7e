// Envelope bytes, version rules and the zstd layer.
#include "serializer/envelope.hpp"

#include <gtest/gtest.h>

#include "../base/interrupt_scope.hpp"
#include "hex.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Tests the envelope layers around every serialized message. write_compressed and read_compressed
// handle an optional zstd layer, write_versioned and read_versioned add an outer version field,
// and write_nested_versioned marks nested parts with a prefix. A blob is built from the inside
// out, compression first and version last, and is read back in the reverse order. write_blob and
// open_blob must match those two steps combined. pattern gives deterministic bytes from a linear
// congruential generator, with values 0 to 6, so the data compresses without being one repeated
// byte.
Bytes pattern(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (auto& v : b) {
    // The fixed seed makes every call with the same n return the same bytes, so compressed outputs
    // can be compared across calls.
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>((x >> 16) % 7);  // compressible but not trivial
  }
  return b;
}

TEST(EnvelopeTest, WriterBytes) {
  const Bytes env = hex("C0 01 00");
  const Bytes inner = *write_compressed(env, false, std::nullopt);
  // Even without compression the data is wrapped in a data field (tag 12) with its length.
  EXPECT_EQ(to_hex(inner), "12 03 C0 01 00");
  EXPECT_EQ(to_hex(write_versioned(inner, 1)), "08 01 12 05 12 03 C0 01 00");
  // Version 0 writes no version field, only the data field.
  EXPECT_EQ(to_hex(write_versioned(inner, 0)), "12 05 12 03 C0 01 00");
  // With empty data the data field is dropped, so version 0 gives no bytes at all and version 1
  // gives only the version.
  EXPECT_EQ(to_hex(write_versioned({}, 0)), "");
  EXPECT_EQ(to_hex(write_versioned({}, 1)), "08 01");
  // 300 is 2*128 + 44, so it is written as the varint AC 02: the low seven bits (0x2C) with the
  // continuation bit set, then 2.
  EXPECT_EQ(to_hex(write_versioned(hex("AA"), 300)), "08 AC 02 12 01 AA");
  EXPECT_EQ(to_hex(*write_compressed({}, false, std::nullopt)), "");
  // The default setting with level 7 also gives empty output, while compressing empty data gives a
  // full frame, so the default is not to compress.
  EXPECT_EQ(to_hex(*write_compressed({}, std::nullopt, 7)), "");
  // The nested marker is written even for empty data, unlike the outer version field.
  EXPECT_EQ(to_hex(write_nested_versioned({})), "FE 08 01");
  EXPECT_EQ(to_hex(write_nested_versioned(env)), "FE 08 01 12 03 C0 01 00");
  // Artifacts never carry a version field, only the data field.
  EXPECT_EQ(to_hex(write_artifact_versioned({})), "");
  EXPECT_EQ(to_hex(write_artifact_versioned(hex("08 01"))), "12 02 08 01");
  EXPECT_EQ(to_hex(encode_ser_compressed(true, {})), "08 01");
  EXPECT_EQ(to_hex(encode_ser_compressed(true, hex("AB"))), "08 01 12 01 AB");

  Bytes out = hex("99");
  // write_data_field appends to out. 200 needs the two-byte length varint C8 01 (72 + 128), so the
  // size is 1 existing + 1 tag + 2 length + 200 data bytes.
  write_data_field(Bytes(200, 1), out);
  EXPECT_EQ(out.size(), 1u + 1 + 2 + 200);
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + 4)), "99 12 C8 01");
}

TEST(EnvelopeTest, CompressedShapeAndDefaults) {
  const Bytes payload = pattern(1000);
  const Bytes c = *write_compressed(payload, true, std::nullopt);
  ASSERT_GE(c.size(), 4u);
  // Compressed output starts with the compression flag and then the frame's data field, the same
  // layout encode_ser_compressed writes.
  EXPECT_EQ(to_hex(Bytes(c.begin(), c.begin() + 3)), "08 01 12");
  // Without a level, level 3 is used.
  EXPECT_EQ(c, *write_compressed(payload, true, 3));
  // When nothing is compressed the level is ignored, and the default setting behaves like false.
  EXPECT_EQ(*write_compressed(payload, false, 5), *write_compressed(payload, std::nullopt, 5));
  // An empty payload still yields a frame.
  const Bytes empty = *write_compressed({}, true, std::nullopt);
  EXPECT_GT(empty.size(), 4u);
  auto back = read_compressed({empty, 1});
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->data.empty());
}

TEST(EnvelopeTest, RoundTripsAcrossLevelsAndSizes) {
  // The levels include a negative one and 22, and the sizes run from empty to 300000 bytes; every
  // combination must read back unchanged with version 1.
  for (const int level : {-5, 0, 1, 3, 19, 22}) {
    for (const size_t n : {size_t{0}, size_t{1}, size_t{40000}, size_t{300000}}) {
      const Bytes payload = pattern(n);
      const Bytes blob = write_versioned(*write_compressed(payload, true, level), 1);
      auto back = read_compressed(read_versioned(blob));
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(back->version, 1u);
      EXPECT_EQ(back->data, payload) << "level " << level << " size " << n;
    }
  }
  const Bytes payload = pattern(5000);
  auto plain =
      read_compressed(read_versioned(write_versioned(*write_compressed(payload, false, {}), 0)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->version, 0u);
  EXPECT_EQ(plain->data, payload);
}

TEST(EnvelopeTest, BlobWriterMatchesTheTwoEnvelopes) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{200}, size_t{70000}}) {
    const Bytes message = pattern(n);
    for (const uint32_t version : {0u, 1u}) {
      for (const std::optional<bool> compress :
           {std::optional<bool>{}, std::optional(false), std::optional(true)}) {
        const Bytes two_steps = write_versioned(*write_compressed(message, compress, 5), version);
        // For every size, version and compression choice, write_blob must equal write_compressed
        // followed by write_versioned.
        EXPECT_EQ(*write_blob(message, compress, 5, version), two_steps)
            << "size " << n << " version " << version << " compress " << compress.value_or(false);
      }
    }
  }
}

TEST(EnvelopeTest, OpenBlobMatchesTheTwoReaders) {
  const Bytes z = write_versioned(*write_compressed(pattern(3000), true, 3), 1);
  // The cases cover empty input, an empty version-1 blob, plain and compressed payloads, and bytes
  // that are no valid envelope, which both readers pass through unchanged.
  const Bytes cases[] = {{},
                         hex("08 01"),
                         hex("12 05 12 03 C0 01 00"),
                         hex("08 01 12 02 08 00"),
                         hex("FF 01"),
                         hex("12 02 FF 01"),
                         hex("12 01 08"),
                         z};
  for (const Bytes& blob : cases) {
    auto expected = read_compressed(read_versioned(blob));
    auto payload = open_blob(blob);
    // Every case must succeed in both readers; the only failure tested is the truncated frame
    // below.
    ASSERT_TRUE(expected && payload) << to_hex(blob);
    EXPECT_EQ(payload->version, expected->version) << to_hex(blob);
    EXPECT_EQ(to_hex(Bytes(payload->data.begin(), payload->data.end())), to_hex(expected->data));
    // Moving the payload keeps its view valid.
    const BlobPayload moved = std::move(*payload);
    EXPECT_EQ(Bytes(moved.data.begin(), moved.data.end()), expected->data) << to_hex(blob);
  }
  Bytes frame = read_versioned(*write_compressed(pattern(3000), true, 3)).data;
  // Dropping the frame's last byte truncates it, and open_blob reports the decompressor's message.
  frame.pop_back();
  const Bytes broken = write_versioned(encode_ser_compressed(true, frame), 1);
  auto failed = open_blob(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "incomplete frame");
}

TEST(EnvelopeTest, ArtifactRoundTrip) {
  const Bytes payload = pattern(777);
  // The output of compress_artifact, wrapped by write_artifact_versioned, reads back through the
  // ordinary readers as version 0.
  const Bytes blob = write_artifact_versioned(*compress_artifact(payload));
  EXPECT_EQ(blob[0], 0x12);  // no version field
  auto back = read_compressed(read_versioned(blob));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 0u);
  EXPECT_EQ(back->data, payload);
}

// A large artifact is compressed a piece of 1 MiB at a time with a poll between two: stopped at
// any of them it gives the interruption, else the frame of the whole payload compressed at once.
TEST(EnvelopeTest, LargeArtifactsPollBetweenPieces) {
  // 3 * 2^20 + 5 bytes make three whole 1 MiB pieces plus 5 bytes, so four pieces in all.
  const Bytes payload = pattern(3 * (size_t{1} << 20) + 5);
  const Bytes at_once = *write_compressed(payload, true, 3);
  const auto [compressed, polls] =
      testing::stop_at_every_poll([&] { return compress_artifact(payload); });
  EXPECT_EQ(*compressed, at_once);
  EXPECT_EQ(polls, 3);  // between the four pieces
}

TEST(EnvelopeTest, ReadVersionedRules) {
  struct Case {
    const char* input;
    const char* data;
    uint32_t version;
  };
  // Input that is not a clean envelope with version 0 or 1 comes back whole, with kLegacyVersion;
  // version 5 counts as such. The multi-byte varint equals 2^32 + 1, and its low 32 bits give 1.
  const Case cases[] = {
      {"", "", 0},
      {"08 01", "", 1},
      {"12 01 AA 08 01", "AA", 1},              // any order
      {"08 01 08 00 12 01 AA", "AA", 0},        // later wins
      {"08 81 80 80 80 10 12 01 AA", "AA", 1},  // low 32 bits
      {"08 05 12 01 AA", "08 05 12 01 AA", kLegacyVersion},
      {"FF", "FF", kLegacyVersion},
      {"12 05 AA", "12 05 AA", kLegacyVersion},  // truncated
      {"0A 01 AA", "0A 01 AA", kLegacyVersion},  // version with wrong wire type
      {"18 01", "", 0},                          // unknown field skipped
      {"10 01", "10 01", kLegacyVersion},        // data with wrong wire type
      {"1B 1C 08 01", "", 1},                    // unknown group skipped
  };
  for (const auto& c : cases) {
    const VersionedData v = read_versioned(hex(c.input));
    EXPECT_EQ(to_hex(v.data), to_hex(hex(c.data))) << c.input;
    EXPECT_EQ(v.version, c.version) << c.input;
    // input must outlive view, because the view refers to its bytes.
    const Bytes input = hex(c.input);
    const VersionedView view = read_versioned_view(input);
    EXPECT_EQ(to_hex(Bytes(view.data.begin(), view.data.end())), to_hex(hex(c.data))) << c.input;
    EXPECT_EQ(view.version, c.version) << c.input;
  }
}

TEST(EnvelopeTest, ReadNestedVersionedRules) {
  struct Case {
    const char* input;
    const char* data;
    uint32_t version;
  };
  // Without the FE marker, the input comes back whole as legacy, even when it is empty. After the
  // marker, a missing version reads as 0, while version 7 or broken bytes fall back to the bytes
  // after the marker.
  const Case cases[] = {
      {"", "", kLegacyVersion},
      {"08 01", "08 01", kLegacyVersion},
      {"FE 08 01", "", 1},
      {"FE", "", 0},
      {"FE 12 01 AA", "AA", 0},
      {"FE 08 07 12 01 AA", "08 07 12 01 AA", kLegacyVersion},
      {"FE FF", "FF", kLegacyVersion},
  };
  for (const auto& c : cases) {
    const VersionedData v = read_nested_versioned(hex(c.input));
    EXPECT_EQ(to_hex(v.data), to_hex(hex(c.data))) << c.input;
    EXPECT_EQ(v.version, c.version) << c.input;
    const Bytes input = hex(c.input);
    const VersionedView view = read_nested_versioned_view(input);
    EXPECT_EQ(to_hex(Bytes(view.data.begin(), view.data.end())), to_hex(hex(c.data))) << c.input;
    EXPECT_EQ(view.version, c.version) << c.input;
  }
}

std::string decompress_error(const Bytes& ser_compressed_data) {
  // Wraps the frame bytes in a SerCompressed with its flag set, reads it as version 1, and returns
  // "ok" or the decompressor's error text.
  auto r = read_compressed({encode_ser_compressed(true, ser_compressed_data), 1});
  return r ? "ok" : r.error().message;
}

TEST(EnvelopeTest, DecompressionFailures) {
  // SerCompressed has the field layout of SerVersioned, so its frame is field 2's data.
  const Bytes z = read_versioned(*write_compressed(pattern(3000), true, 3)).data;
  ASSERT_EQ(to_hex(Bytes(z.begin(), z.begin() + 4)), "28 B5 2F FD");  // zstd magic

  EXPECT_EQ(decompress_error({}), "incomplete frame");
  // A frame cut anywhere, by one byte at the end or down to its first ten bytes, is reported as
  // incomplete.
  EXPECT_EQ(decompress_error(Bytes(z.begin(), z.end() - 1)), "incomplete frame");
  EXPECT_EQ(decompress_error(Bytes(z.begin(), z.begin() + 10)), "incomplete frame");
  EXPECT_EQ(decompress_error(z), "ok");

  Bytes stray = z;
  stray.push_back(0x28);  // could still begin a frame
  EXPECT_EQ(decompress_error(stray), "incomplete frame");
  stray = z;
  // Eight trailing bytes that cannot start a frame give a different message than the single
  // ambiguous byte above.
  for (int i = 0; i < 8; ++i) stray.push_back(0x01);
  EXPECT_EQ(decompress_error(stray), "Unknown frame descriptor");
  EXPECT_EQ(decompress_error(hex("00 01 02 03 04 05 06 07")), "Unknown frame descriptor");

  // Data that is no SerCompressed passes through unchanged.
  auto through = read_compressed({hex("FF 01"), kLegacyVersion});
  ASSERT_TRUE(through);
  EXPECT_EQ(to_hex(through->data), "FF 01");
  EXPECT_EQ(through->version, kLegacyVersion);
}

TEST(EnvelopeTest, ConcatenatedFramesAreJoined) {
  const Bytes a = pattern(20000), b = hex("01 02 03");
  Bytes frames = read_versioned(*write_compressed(a, true, 1)).data;
  const Bytes second = read_versioned(*write_compressed(b, true, 9)).data;
  frames.insert(frames.end(), second.begin(), second.end());
  // Two frames made at different levels, placed back to back, decompress into one buffer with a's
  // bytes followed by b's.
  auto r = read_compressed({encode_ser_compressed(true, frames), 1});
  ASSERT_TRUE(r) << r.error().message;
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(r->data, joined);
}

TEST(EnvelopeTest, CompressionFailureIsCompressionError) {
  // No level is refused (zstd clamps), so a failure cannot be provoked through the level;
  // the conversion itself is checked here.
  const Error e = Error::from_io("Allocation error : not enough memory");
  EXPECT_EQ(e.kind(), ErrorKind::Compression);
  EXPECT_EQ(e.display(), "compression failed: Allocation error : not enough memory");
}

}  // namespace
}  // namespace ov
