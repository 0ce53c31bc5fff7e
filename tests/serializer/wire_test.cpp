// Golden byte tests of the protobuf wire reader and writer.
#include <gtest/gtest.h>

#include <limits>

#include "../base/interrupt_scope.hpp"
#include "core/utils/utf8_units.hpp"
#include "hex.hpp"
#include "serializer/wire_reader.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// A test message that exercises each reader method: fields 1 to 8 map in order to the members
// above inner_depth and below it, and field 6 embeds another Probe.
struct Probe {
  uint64_t u64 = 0;
  std::vector<uint32_t> u32s;
  double d = 0.0;
  std::string s;
  std::vector<double> ds;
  std::vector<int64_t> i64s;
  std::vector<bool> flags;
  int inner_depth = 0;  // embedded messages seen (field 6 nests itself)
};

// Reads keys until the buffer ends and dispatches each field to its typed reader. OV_WIRE_FIELD
// tags any error with "Probe" and the field name, and unknown fields are skipped. Embedded field-6
// messages recurse into the same Probe, so inner fields land in the outer struct.
DecodeStatus read_probe(WireReader& r, Probe& p) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.uint64(k, p.u64), "Probe", "u64");
        break;
      case 2:
        OV_WIRE_FIELD(r.repeated_uint32(k, p.u32s), "Probe", "u32s");
        break;
      case 3:
        OV_WIRE_FIELD(r.float64(k, p.d), "Probe", "d");
        break;
      case 4:
        OV_WIRE_FIELD(r.string(k, p.s), "Probe", "s");
        break;
      case 5:
        OV_WIRE_FIELD(r.repeated_float64(k, p.ds), "Probe", "ds");
        break;
      case 6:
        // The depth is counted before the read, so it includes embedded messages that go on to
        // fail.
        ++p.inner_depth;
        OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return read_probe(in, p); }), "Probe",
                      "inner");
        break;
      case 7:
        OV_WIRE_FIELD(r.repeated_int64(k, p.i64s), "Probe", "i64s");
        break;
      case 8:
        OV_WIRE_FIELD(r.repeated_bool(k, p.flags), "Probe", "flags");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return {};
}

Decoded<Probe> parse(const Bytes& bytes) {
  WireReader r(bytes);
  Probe p;
  OV_WIRE(read_probe(r, p));
  return p;
}

// Uses text() rather than display(), so expected strings here carry only the Protobuf prefix,
// without the decoding-failed prefix seen in display().
std::string error_text(const Bytes& bytes) {
  auto p = parse(bytes);
  if (p) return "ok";
  return p.error().to_error().text();
}

TEST(WireWriterTest, GoldenBytes) {
  auto encode = [](auto emit) { return to_hex(encode_message(emit)); };
  // Default values (zero, false, -0.0, the empty string, an empty list) are omitted by the plain
  // writers, while the _present forms always write the field.
  EXPECT_EQ(encode([](auto& o) { o.varint(1, 0); }), "");
  EXPECT_EQ(encode([](auto& o) { o.varint(1, 1); }), "08 01");
  EXPECT_EQ(encode([](auto& o) { o.varint(1, 300); }), "08 AC 02");
  EXPECT_EQ(encode([](auto& o) { o.varint(1, std::numeric_limits<uint64_t>::max()); }),
            "08 FF FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(encode([](auto& o) { o.varint_present(24, 0); }), "C0 01 00");
  EXPECT_EQ(encode([](auto& o) { o.boolean(19, true); }), "98 01 01");
  EXPECT_EQ(encode([](auto& o) { o.boolean(19, false); }), "");
  EXPECT_EQ(encode([](auto& o) { o.float64(3, 0.5); }), "19 00 00 00 00 00 00 E0 3F");
  EXPECT_EQ(encode([](auto& o) { o.float64(3, -0.0); }), "");
  // -0.0 counts as the default for float64 and is dropped, but float64_present keeps it.
  EXPECT_EQ(encode([](auto& o) { o.float64_present(3, -0.0); }), "19 00 00 00 00 00 00 00 80");
  EXPECT_EQ(encode([](auto& o) { o.string(7, "x"); }), "3A 01 78");
  EXPECT_EQ(encode([](auto& o) { o.string(7, ""); }), "");
  EXPECT_EQ(encode([](auto& o) { o.string_present(7, ""); }), "3A 00");
  EXPECT_EQ(encode([](auto& o) {
              o.packed_varints(3, std::vector<uint32_t>{0, 300});
            }),
            "1A 03 00 AC 02");
  // A negative int64 is written as a full ten-byte varint.
  EXPECT_EQ(encode([](auto& o) { o.packed_varints(10, std::vector<int64_t>{-1}); }),
            "52 0A FF FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(encode([](auto& o) {
              o.packed_varints(23, std::vector<bool>{true, false});
            }),
            "BA 01 02 01 00");
  EXPECT_EQ(encode([](auto& o) { o.packed_varints(3, std::vector<uint32_t>{}); }), "");
  EXPECT_EQ(encode([](auto& o) { o.packed_doubles(13, std::vector<double>{2.0}); }),
            "6A 08 00 00 00 00 00 00 00 40");
  // An embedded message is written even when empty, keeping its key and a zero length.
  EXPECT_EQ(encode([](auto& o) {
              o.message(1, [](auto&) {});
              o.message(1, [](auto& in) { in.varint(2, 5); });
            }),
            "0A 00 0A 02 10 05");
}

TEST(WireReaderTest, ReadsScalarsPackedAndUnpacked) {
  auto p =
      parse(hex("08 AC 02 12 03 00 AC 02 10 07 19 00 00 00 00 00 00 E0 3F 22 02 C3 A9"
                "2A 08 00 00 00 00 00 00 00 40 29 00 00 00 00 00 00 08 40"
                "38 FF FF FF FF FF FF FF FF FF 01 42 02 01 00 40 05"));
  ASSERT_TRUE(p) << p.error().description();
  EXPECT_EQ(p->u64, 300u);
  // Packed and single records of one field append in order: u32s gets 0 and 300 from its packed
  // record, then 7 from a lone record.
  EXPECT_EQ(p->u32s, (std::vector<uint32_t>{0, 300, 7}));
  EXPECT_EQ(p->d, 0.5);
  EXPECT_EQ(p->s, "\xC3\xA9");
  EXPECT_EQ(p->ds, (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(p->i64s, (std::vector<int64_t>{-1}));
  EXPECT_EQ(p->flags, (std::vector<bool>{true, false, true}));
}

// A list split into one packed record per value grows as pushing would: each record asking for
// room for itself alone would move the whole list, a cost of the list's length times its records.
TEST(WireReaderTest, ListOfManyPackedRecordsMovesLogarithmicallyOften) {
  constexpr int kRecords = 20000;
  Bytes varints, doubles;
  for (int i = 0; i < kRecords; ++i) {
    varints.insert(varints.end(), {0x12, 0x01, 0x05});                          // u32s, packed, [5]
    doubles.insert(doubles.end(), {0x2A, 0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});  // ds, packed, [1.0]
  }
  // Counts how often the list's buffer address changes across records. Growth by doubling from one
  // element reaches 20000 after about 15 moves, within the bound of 20.
  const auto moves = [](const Bytes& bytes, auto read, const auto& list) {
    WireReader r(bytes);
    int moved = 0;
    const void* at = nullptr;
    while (!r.done()) {
      WireKey k;
      EXPECT_TRUE(r.key(k));
      EXPECT_TRUE(read(r, k));
      if (list.data() != at) ++moved;
      at = list.data();
    }
    return moved;
  };
  std::vector<uint32_t> u32s;
  std::vector<double> ds;
  EXPECT_LE(
      moves(
          varints, [&](WireReader& r, WireKey k) { return r.repeated_uint32(k, u32s); }, u32s),
      20);
  EXPECT_LE(moves(
                doubles, [&](WireReader& r, WireKey k) { return r.repeated_float64(k, ds); }, ds),
            20);
  // The lists must also hold every value, one per record, in order.
  EXPECT_EQ(u32s, std::vector<uint32_t>(kRecords, 5));
  EXPECT_EQ(ds, std::vector<double>(kRecords, 1.0));
}

TEST(WireReaderTest, LaterScalarWinsAndUint32KeepsLowBits) {
  auto p = parse(hex("08 01 08 02 10 80 80 80 80 10"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->u64, 2u);
  EXPECT_EQ(p->u32s, (std::vector<uint32_t>{0}));  // 2^32 truncated
}

TEST(WireReaderTest, SkipsUnknownFieldsOfEveryWireType) {
  // field 9 as varint, 64-bit, length-delimited, 32-bit and a group holding a nested group.
  auto p =
      parse(hex("48 96 01 49 01 02 03 04 05 06 07 08 4A 02 AA BB 4D 01 02 03 04"
                "4B 50 01 5B 08 01 5C 4C 08 05"));
  ASSERT_TRUE(p) << p.error().description();
  // A field-1 record still lands after all the skipped field-9 records, so skipping consumed each
  // record exactly, nested groups included.
  EXPECT_EQ(p->u64, 5u);
}

TEST(WireReaderTest, MalformedInputTexts) {
  struct Case {
    const char* input;
    const char* text;
  };
  const std::string prefix = "failed to decode Protobuf message: ";
  const Case cases[] = {
      {"08", "Probe.u64: invalid varint"},
      {"08 FF FF FF FF FF FF FF FF FF 02", "Probe.u64: invalid varint"},
      {"80 80 80 80 10", "invalid key value: 4294967296"},
      {"0E", "invalid wire type value: 6"},
      {"0F", "invalid wire type value: 7"},
      {"00", "invalid tag value: 0"},
      {"02", "invalid tag value: 0"},
      {"0A 01", "Probe.u64: invalid wire type: LengthDelimited (expected Varint)"},
      {"18 01", "Probe.d: invalid wire type: Varint (expected SixtyFourBit)"},
      {"19 00 00", "Probe.d: buffer underflow"},
      {"22 05 61", "Probe.s: buffer underflow"},
      {"22 01 FF", "Probe.s: invalid string value: data is not UTF-8 encoded"},
      {"2A 07 00 00 00 00 00 00 00", "Probe.ds: buffer underflow"},
      {"15 00 00 00 00", "Probe.u32s: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"12 01 80", "Probe.u32s: invalid varint"},
      {"32 03 18 01 00", "Probe.d: Probe.inner: invalid wire type: Varint (expected SixtyFourBit)"},
      {"4C", "unexpected end group tag"},
      {"4B 54", "unexpected end group tag"},
      {"4B", "invalid varint"},
      {"49 00", "buffer underflow"},
      {"4D 00", "buffer underflow"},
  };
  // Errors on a named field carry its path; errors raised while reading keys or skipping unknown
  // fields carry none.
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(hex(c.input)), prefix + c.text) << c.input;
  }
}

TEST(WireReaderTest, NestingLimitOfOneHundred) {
  auto nested_groups = [](int depth) {
    Bytes b;
    // Depth counts groups opened before any is closed: 100 is accepted, and 101 or more hits the
    // limit.
    for (int i = 0; i < depth; ++i) b.push_back(0x4B);  // start group 9
    for (int i = 0; i < depth; ++i) b.push_back(0x4C);  // end group 9
    return b;
  };
  EXPECT_EQ(error_text(nested_groups(100)), "ok");
  EXPECT_EQ(error_text(nested_groups(101)),
            "failed to decode Protobuf message: recursion limit reached");
  EXPECT_EQ(error_text(nested_groups(100000)),
            "failed to decode Protobuf message: recursion limit reached");

  // Each round wraps the previous bytes in a field-1 record, then swaps its key for 0x32, field 6
  // length-delimited, so Probe reads one more level of inner.
  auto nested_messages = [](int depth) {
    Bytes b;
    for (int i = 0; i < depth; ++i) {
      Bytes outer = {0x32};
      Bytes len = encode_message([&](auto& o) { o.bytes_present(1, b); });
      // len = 0A <varint n> body; reuse its length prefix for field 6
      outer.insert(outer.end(), len.begin() + 1, len.end());
      b = std::move(outer);
    }
    return b;
  };
  EXPECT_EQ(error_text(nested_messages(100)), "ok");
  const std::string deep = error_text(nested_messages(101));
  // Only the end of the text is checked, because the path repeats Probe.inner once per level.
  EXPECT_TRUE(deep.ends_with("Probe.inner: recursion limit reached")) << deep;
}

TEST(WireReaderTest, Utf8Validation) {
  struct Case {
    const char* hex;
    bool valid;
  };
  const Case cases[] = {
      {"", true},          {"61 62", true},        {"C3 A9", true},
      {"E2 82 AC", true},  {"F0 9F 98 80", true},  {"F4 8F BF BF", true},
      {"C0 80", false},    {"C1 BF", false},       {"E0 80 80", false},
      {"ED A0 80", false}, {"F4 90 80 80", false}, {"F5 80 80 80", false},
      {"C3", false},       {"E2 82", false},       {"80", false},
      {"E2 28 A1", false},
  };
  // Each row pairs a byte sequence with whether is_valid_utf8 must accept it; the empty sequence
  // counts as valid.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(hex(c.hex)), c.valid) << c.hex;
}

// A run of string records read at once stops at the first record of another form, which the
// checked reading then takes: the same values and the same errors as one by one.
TEST(WireReaderTest, StringRunsMatchRecordByRecord) {
  const auto read_all =
      [](const Bytes& bytes) -> std::pair<std::vector<std::string_view>, std::string> {
    WireReader r(bytes);
    std::vector<std::string_view> out;
    while (!r.done()) {
      WireKey k;
      auto key = r.key(k);
      if (!key) return {out, key.error().to_error().display()};
      // strings reads a run of field-7 texts and stops at a record of another field, which the
      // loop then passes to skip on its next key.
      auto got = k.field == 7 ? r.strings(k, out, 2) : r.skip(k);
      if (!got) return {out, got.error().to_error().display()};
    }
    return {out, ""};
  };
  const Bytes plain = hex("3A 01 61 3A 00 3A 02 62 63 08 05 3A 01 64");
  EXPECT_EQ(read_all(plain).first, (std::vector<std::string_view>{"a", "", "bc", "d"}));
  // Non-ASCII text inside a run, then a text that is not UTF-8.
  const Bytes mixed = hex("3A 01 61 3A 02 C3 A9 3A 01 62 3A 01 FF 3A 01 63");
  // Texts read before the bad one stay in the output, so the run yields the first three values and
  // then the error, as reading one by one would.
  const auto [values, error] = read_all(mixed);
  EXPECT_EQ(values, (std::vector<std::string_view>{"a", "\xC3\xA9", "b"}));
  EXPECT_EQ(error,
            "decoding failed: failed to decode Protobuf message: invalid string value: data is not "
            "UTF-8 encoded");
}

// Long texts and byte fields are checked and copied a piece at a time when the reader has a poll:
// pieces end inside characters of every width, and a fault at a piece's edge or at the end is
// found as without the poll.
TEST(WireReaderTest, LongFieldsReadInPiecesAsWhole) {
  // The text repeats a ten-byte group of characters one to four bytes wide until it reaches 300000
  // bytes.
  std::string text;
  while (text.size() < 300000) text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const auto read = [](const Bytes& bytes, bool polled) {
    InterruptPoll poll;
    WireReader r(bytes, kRecursionLimit, polled ? &poll : nullptr);
    Probe p;
    auto done = read_probe(r, p);
    return done ? p.s : done.error().to_error().display();
  };
  const auto message = [](std::string_view s) {
    return encode_message([&](auto& o) { o.string(4, s); });
  };
  EXPECT_EQ(read(message(text), true), text);
  // The last four bytes are a four-byte character. Writing 'b' at size - 3 breaks it in the
  // middle, and dropping the final byte cuts it short at the end of input.
  std::string faults[] = {text, text, text.substr(0, text.size() - 1)};
  faults[0][65536] = '\xFF';
  faults[1][text.size() - 3] = 'b';  // a four-byte character cut short
  for (const std::string& fault : faults) {
    const Bytes bytes = message(fault);
    // The polled and unpolled readers must give the same result for each fault, and it must be the
    // UTF-8 error.
    EXPECT_EQ(read(bytes, true), read(bytes, false));
    EXPECT_TRUE(read(bytes, true).ends_with("invalid string value: data is not UTF-8 encoded"));
  }
  Bytes data(200000);
  // The byte pattern varies with the index, wrapping at 256, so a piece copied to the wrong place
  // would show as a mismatch.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  const Bytes field = encode_message([&](auto& o) { o.bytes(1, data); });
  InterruptPoll poll;
  WireReader r(field, kRecursionLimit, &poll);
  WireKey k;
  Bytes back;
  ASSERT_TRUE(r.key(k) && r.bytes(k, back));
  EXPECT_EQ(back, data);
}

// With a poll every key is a step, runs of plain string records included, and so is every piece
// of a long text: a walk over many small fields stops at each poll.
TEST(WireReaderTest, WalksStopAtEveryPoll) {
  const Bytes bytes = encode_message([](auto& o) {
    for (int i = 0; i < 20000; ++i) o.varint(1, static_cast<uint64_t>(i));
    for (int i = 0; i < 20000; ++i) o.string_present(7, "name");
    o.string(4, std::string(400000, 'x'));
  });
  // 20000 varints, 20000 short name records and one 400000-byte text give the walk many keys and
  // many pieces at which to poll.
  const auto [read, polls] = testing::stop_at_every_poll([&]() -> Result<size_t> {
    InterruptPoll poll;
    WireReader r(bytes, kRecursionLimit, &poll);
    std::vector<std::string_view> names;
    Probe p;
    while (!r.done()) {
      WireKey k;
      auto got = r.key(k);
      if (got)
        got = k.field == 7 ? r.strings(k, names, 0) : k.field == 4 ? r.string(k, p.s) : r.skip(k);
      if (!got) return fail(got.error().to_error());
    }
    return names.size() + p.s.size();
  });
  // The result sums 20000 names and the long text's 400000 bytes, so every record was read despite
  // the stops, and at least 10 polls were taken.
  EXPECT_EQ(*read, 20000u + 400000u);
  EXPECT_GE(polls, 10);
}

}  // namespace
}  // namespace ov
