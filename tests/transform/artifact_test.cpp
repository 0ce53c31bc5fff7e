// Artifact envelopes, tag checks and type texts.
#include "transform/artifact.hpp"

#include <gtest/gtest.h>

#include "../serializer/hex.hpp"
#include "opened.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;
using testing::opened;

TEST(ArtifactTest, EnvelopeRoundTrips) {
  const Bytes message = hex("08 01");
  const Bytes sealed = seal_artifact(message).value();
  // `SerVersioned` without a version, around `SerCompressed` with the flag set and a zstd frame.
  ASSERT_GE(sealed.size(), 8u);
  EXPECT_EQ(sealed[0], 0x12);
  EXPECT_EQ(to_hex(Bytes(sealed.begin() + 2, sealed.begin() + 4)), "08 01");
  EXPECT_EQ(to_hex(Bytes(sealed.begin() + 6, sealed.begin() + 10)), "28 B5 2F FD");
  EXPECT_EQ(opened(sealed), message);
  // An empty message still gets a frame; bytes that are no envelope are the message itself.
  EXPECT_EQ(opened(seal_artifact({}).value()), Bytes{});
  const Bytes plain = hex("FF");
  EXPECT_EQ(open_artifact(plain).value().data.data(), plain.data());
  EXPECT_EQ(opened({}), Bytes{});
  auto no_frame = open_artifact(write_artifact_versioned(encode_ser_compressed(true, {})));
  ASSERT_FALSE(no_frame);
  EXPECT_EQ(no_frame.error().display(), "compression failed: incomplete frame");
}

TEST(ArtifactTest, TagsAndTypeTexts) {
  EXPECT_TRUE(check_artifact_tag({"orvela::a", {}}, "orvela::a"));
  auto mismatch = check_artifact_tag({"orvela::b", {}}, "orvela::a");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().display(),
            "artifact type mismatch: expected 'orvela::a', found 'orvela::b'");
  for (const Vtype v :
       {Vtype::Binary, Vtype::InvertedBinary, Vtype::Spin, Vtype::Integer, Vtype::Real}) {
    EXPECT_EQ(parse_vtype(vtype_name(v)).value(), v);
  }
  for (const char* bad : {"", "binary", "Bin"}) {
    EXPECT_EQ(parse_vtype(bad).error().display(), "decoding failed: Matching variant not found");
  }
}

}  // namespace
}  // namespace ov
