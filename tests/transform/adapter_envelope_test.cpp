// The envelope of Python-defined passes' artifacts: golden bytes, every refusal of the reader,
// and the writer's refusal of a field its length word cannot announce.
#include "transform/adapter_envelope.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../serializer/hex.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Joins the parts in order into one buffer, so a test can place bytes after a hand-written
// envelope.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Two bytes that are not text, so the third field is compared as raw bytes rather than as a
// string.
const Bytes kData = hex("01 02");

// Fields in order are artifact module, artifact qualname, artifact data, pass module and pass
// qualname. The last two are packed into a nested pass envelope, which becomes the outer
// envelope's fourth field.
Bytes sample() { return encode_adapter_envelope({"m", "A", kData, "pm", "P"}).value(); }

TEST(AdapterEnvelopeTest, GoldenBytesAndRoundTrip) {
  // A four-byte magic and a version byte come first. Each field is then a four-byte big-endian
  // length word followed by its bytes. The nested envelope's length word reads 0x10 because it
  // holds 5 header bytes, 4 + 2 for "pm" and 4 + 1 for "P".
  EXPECT_EQ(to_hex(sample()),
            "50 54 41 31 01 00 00 00 01 6D 00 00 00 01 41 00 00 00 02 01 02 00 00 00 10 "
            "50 54 42 31 01 00 00 00 02 70 6D 00 00 00 01 50");
  const Bytes bytes = sample();
  // The decoded data is a view into `bytes`, so `bytes` must outlive `back`. Its offset 19 is 5
  // header bytes, 4 + 1 for "m", 4 + 1 for "A" and the data's own 4-byte length word.
  const AdapterEnvelope back = decode_adapter_envelope(bytes).value();
  EXPECT_EQ(back.artifact_module, "m");
  EXPECT_EQ(back.artifact_qualname, "A");
  EXPECT_EQ(Bytes(back.artifact_data.begin(), back.artifact_data.end()), kData);
  // The artifact's bytes are read where they lie, after the header and two named fields.
  EXPECT_EQ(back.artifact_data.data(), bytes.data() + 19);
  EXPECT_EQ(back.pass_module, "pm");
  EXPECT_EQ(back.pass_qualname, "P");
  // Empty fields and trailing bytes after either envelope's last field.
  const AdapterEnvelope empty =
      decode_adapter_envelope(encode_adapter_envelope({}).value()).value();
  EXPECT_TRUE(empty.artifact_module.empty() && empty.artifact_data.empty() &&
              empty.pass_qualname.empty());
  // Fifteen bytes: the 5-byte header, two zero length words, and two bytes past the pass
  // envelope's last field.
  const Bytes inner_trailing = concat({hex("50 54 42 31 01 00 00 00 00 00 00 00 00 FF FF")});
  // Three empty fields come first. A length of 0x0F then covers exactly inner_trailing, and AA BB
  // lie past the outer envelope's end.
  const Bytes outer = concat({hex("50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0F"),
                              inner_trailing, hex("AA BB")});
  // Accepted, because neither level requires its fields to use up all the bytes given.
  EXPECT_TRUE(decode_adapter_envelope(outer));
}

// One malformed input, written as spaced hex, and the text expected after the "decoding failed: "
// prefix.
struct Refusal {
  const char* bytes;
  const char* message;
};

class AdapterEnvelopeRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(AdapterEnvelopeRefusalTest, FailsWithDecoding) {
  auto decoded = decode_adapter_envelope(hex(GetParam().bytes));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind(), ErrorKind::Decoding);
  EXPECT_EQ(decoded.error().display(), std::string("decoding failed: ") + GetParam().message);
}

// Each case fails at the first check it breaks, in this order: magic, version byte, length word,
// content length, then UTF-8 of the text fields. FF FF FF FF asks for more bytes than follow, so
// it fails as truncated content rather than on its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterEnvelopeRefusalTest,
    testing::Values(
        Refusal{"", "invalid artifact header"}, Refusal{"50 54 41 31", "invalid artifact header"},
        Refusal{"50 54 41 32 01", "invalid artifact header"},
        Refusal{"50 54 41 31 02", "unsupported artifact version: 2"},
        Refusal{"50 54 41 31 FF", "unsupported artifact version: 255"},
        Refusal{"50 54 41 31 01", "truncated artifact field length"},
        Refusal{"50 54 41 31 01 00 00 00", "truncated artifact field length"},
        Refusal{"50 54 41 31 01 00 00 00 03 41 42", "truncated artifact field content"},
        Refusal{"50 54 41 31 01 FF FF FF FF", "truncated artifact field content"},
        Refusal{"50 54 41 31 01 00 00 00 02 C3 28",
                "invalid utf-8 sequence of 1 bytes from index 0"},
        Refusal{"50 54 41 31 01 00 00 00 03 41 E2 82",
                "incomplete utf-8 byte sequence from index 1"},
        Refusal{"50 54 41 31 01 00 00 00 03 E2 82 41",
                "invalid utf-8 sequence of 2 bytes from index 0"},
        Refusal{"50 54 41 31 01 00 00 00 02 ED A0",
                "invalid utf-8 sequence of 1 bytes from index 0"},
        Refusal{"50 54 41 31 01 00 00 00 01 80", "invalid utf-8 sequence of 1 bytes from index 0"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 01 FF",
                "invalid utf-8 sequence of 1 bytes from index 0"},
        // The third field is bytes, not text; the fourth must be a pass envelope.
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 01 FF 00 00 00 00",
                "invalid artifact header"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 50 54 42 31 07",
                "unsupported artifact version: 7"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 50 54 41 31 01",
                "invalid artifact header"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 50 54 42 31 01 00 "
                "00 00 00",
                "truncated artifact field length"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0B 50 54 42 31 01 00 "
                "00 00 01 41 00",
                "truncated artifact field length"},
        Refusal{"50 54 41 31 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0A 50 54 42 31 01 00 "
                "00 00 01 F0",
                "incomplete utf-8 byte sequence from index 0"}));

TEST(AdapterEnvelopeTest, RefusesFieldsBeyondTheLengthWord) {
  // Only the sizes are looked at before the refusal: the view's bytes are never read.
  const uint8_t byte = 0;
  // One byte past the limit. The error text reports 4294967296, so the limit is the largest value
  // a four-byte length word can hold.
  const ByteView huge(&byte, size_t{kMaxEnvelopeField} + 1);
  auto too_long = encode_adapter_envelope({"m", "A", huge, "pm", "P"});
  ASSERT_FALSE(too_long);
  // The writer refuses this with the Internal kind, not the Decoding kind used by the reader.
  EXPECT_EQ(too_long.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(too_long.error().display(),
            "internal Orvela error: 'artifact field of 4294967296 bytes exceeds the envelope's "
            "length word'");
  // The pass envelope as a whole is a field of the outer one.
  const std::string_view long_name(reinterpret_cast<const char*>(&byte), kMaxEnvelopeField - 8);
  // The name fits on its own, but the pass envelope adds a 5-byte header, two length words and the
  // 1-byte "P". That brings it to kMaxEnvelopeField + 6 bytes.
  EXPECT_FALSE(encode_adapter_envelope({"m", "A", {}, long_name, "P"}));
}

}  // namespace
}  // namespace ov
