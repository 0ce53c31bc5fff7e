// Transformation record messages: bytes of each entry kind, nesting, failures.
#include "transpiler/record_message.hpp"

#include <gtest/gtest.h>

#include "../base/interrupt_scope.hpp"
#include "../serializer/hex.hpp"
#include "base/panic.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Forwards a field-writing lambda to encode_message, so tests can build raw messages with unknown,
// malformed or empty fields that the record encoder itself never writes.
Bytes message(auto emit) { return encode_message(emit); }

TEST(TransformationRecordMessageTest, EntryBytes) {
  // An empty record encodes to zero bytes, and zero bytes decode back to a record with no entries.
  EXPECT_EQ(to_hex(encode_transformation_record_message({})), "");
  auto empty = decode_transformation_record_message({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());

  // Analysis with an empty pass name: field 1 only
  const auto a = encode_pass_entries(TransformationRecord{{PassEntry::analysis("")}});
  // Only field 1 is written: tag 0x0A, length 0x13 (19, the length of "PassEntry::Analysis"), then
  // the variant text. An empty pass name adds nothing.
  EXPECT_EQ(test::bytes_of("\x0a\x13PassEntry::Analysis"), a[0]);
  // Transform with empty id and empty artifact: id and content still written
  const PassEntry t = PassEntry::transform("", "p", {});
  const auto b = encode_pass_entries(TransformationRecord{{t}});
  // The first 22 bytes are field 1 (2 header bytes plus the 20 of "PassEntry::Transform"). After
  // them: empty id "12 00", name "p" as "1A 01 70", and empty content "22 00".
  EXPECT_EQ(to_hex(Bytes(b[0].begin() + 22, b[0].end())), "12 00 1A 01 70 22 00");
  // the record lists every element, also an empty one
  EXPECT_EQ(to_hex(encode_transformation_record_entries({{}, hex("AB")})), "0A 00 0A 01 AB");
  // Artifact layout: field 1 holds the type tag "t" and field 2 holds the raw bytes.
  EXPECT_EQ(to_hex(encode_erased_artifact({"t", hex("01 02")})), "0A 01 74 12 02 01 02");
}

TEST(TransformationRecordMessageTest, RoundTripsEveryKindAndNesting) {
  TransformationRecord inner{{PassEntry::analysis("a1"), PassEntry::meta_analysis("m")}};
  TransformationRecord control{{PassEntry::pipeline("inner", inner)}};
  TransformationRecord record{{
      PassEntry::transform("id1", "t", {"id1", hex("00 FF")}),
      PassEntry::composite("", "c", {}),
      PassEntry::pipeline(
          "outer", TransformationRecord{{PassEntry::control_flow("cf-pass", "cf", control)}}),
  }};
  // Both the compressed and uncompressed blobs must decode to an equal record, including the
  // nested control-flow and pipeline entries.
  for (const auto compress : {false, true}) {
    auto blob = encode_transformation_record(record, compress, std::nullopt);
    ASSERT_TRUE(blob);
    auto back = decode_transformation_record(*blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
  }
  // ControlFlow: pass_name travels in `id`, name in `name`
  auto cf = decode_pass_entry(encode_pass_entries(record.entries[2].record)[0]);
  ASSERT_TRUE(cf);
  EXPECT_EQ(cf->pass_name, "cf-pass");
  EXPECT_EQ(cf->name, "cf");
}

TEST(TransformationRecordMessageTest, UnknownFieldsSkipped) {
  auto e = decode_pass_entry(message([](auto& o) {
    // Field 9 is not part of a pass entry; it is placed first to show skipping works before the
    // known fields.
    o.varint(9, 1);
    o.string(1, "PassEntry::Analysis");
    o.string(3, "n");
    o.bytes(7, hex("01"));
  }));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pass_name, "n");
  // "18 05" is field 3 as a varint, which an artifact does not use; it is skipped and the tag "t"
  // is still read.
  auto a = decode_erased_artifact(hex("18 05 0A 01 74"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type_tag, "t");
  auto r =
      decode_transformation_record_message(hex("10 01 0A 15 0A 13 50 61 73 73 45 6E 74 72 79 "
                                               "3A 3A 41 6E 61 6C 79 73 69 73"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entries.size(), 1u);
}

TEST(TransformationRecordMessageTest, Failures) {
  auto variant = [](const char* type) {
    auto r = decode_pass_entry(message([&](auto& o) { o.string(1, type); }));
    return r ? std::string("ok") : r.error().display();
  };
  // Variant names match case-sensitively, so a lower-case spelling and an empty name both fail,
  // while the MetaAnalysis name is accepted.
  EXPECT_EQ(variant("PassEntry::analysis"), "decoding failed: Matching variant not found");
  EXPECT_EQ(variant(""), "decoding failed: Matching variant not found");
  EXPECT_EQ(variant("PassEntry::MetaAnalysis"), "ok");

  // The string field holds the byte 0xC0, which is not valid UTF-8, so decoding reports the
  // invalid string field.
  auto bad = decode_pass_entry(hex("0A 01 C0"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "decoding failed: failed to decode Protobuf message: "
            "SerPassEntry.entry_type: invalid string value: data is not "
            "UTF-8 encoded");

  // Builds an entry of the given variant and, on request, adds field 2 (id) or field 4 (content)
  // with an empty value.
  auto missing = [](const char* type, bool id, bool content) {
    return message([&](auto& o) {
      o.string(1, type);
      if (id) o.string_present(2, "");
      if (content) o.bytes_present(4, {});
    });
  };
  // Each message lacks a field its variant needs: transform without content, composite or pipeline
  // or control flow missing id or content. Such messages throw InternalFailure instead of
  // returning an error.
  for (const auto& bytes :
       {missing("PassEntry::Transform", true, false), missing("PassEntry::Composite", false, true),
        missing("PassEntry::Pipeline", false, false),
        missing("PassEntry::ControlFlow", false, true),
        missing("PassEntry::ControlFlow", true, false)}) {
    EXPECT_THROW((void)decode_pass_entry(bytes), InternalFailure) << to_hex(bytes);
  }
  try {
    (void)decode_pass_entry(missing("PassEntry::Transform", true, false));
  } catch (const InternalFailure& f) {
    EXPECT_EQ(f.message(), "artifact was not serialized");
  }
}

TEST(TransformationRecordMessageTest, DeepNestingIsRefused) {
  // Wraps an empty record in `levels` pipelines, so the deepest record sits `levels` layers down.
  auto nested = [](int levels) {
    TransformationRecord r;
    for (int i = 0; i < levels; ++i)
      r = TransformationRecord{{PassEntry::pipeline("p", std::move(r))}};
    return encode_transformation_record_message(r);
  };
  // 99 levels decode and 100 are refused.
  EXPECT_TRUE(decode_transformation_record_message(nested(99)));
  auto deep = decode_transformation_record_message(nested(100));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().display(),
            "decoding failed: transformation records nested deeper than 100 levels");
}

// Reading a record steps the poll as it decompresses, walks the entries and copies artifacts
// of megabytes: it stops at every poll and, let through, reads what it reads without a hook.
TEST(TransformationRecordMessageTest, DecodingStopsAtEveryPoll) {
  // 3 << 20 is 3,145,728 bytes; the i % 251 pattern keeps the data from being all one value.
  Bytes data(3 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  TransformationRecord inner;
  for (int i = 0; i < 20000; ++i)
    inner.entries.push_back(PassEntry::analysis("a" + std::to_string(i)));
  const TransformationRecord record{{
      PassEntry::transform("id", "t", {"tag", data}),
      PassEntry::pipeline("p", std::move(inner)),
  }};
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    const Bytes blob = encode_transformation_record(record, compress, std::nullopt).value();
    // Adapts the decode result to Result<TransformationRecord> by taking the Error held in its
    // error variant.
    const auto [back, polls] = testing::stop_at_every_poll([&]() -> Result<TransformationRecord> {
      auto read = decode_transformation_record(blob);
      if (!read) return fail(std::get<Error>(std::move(read.error())));
      return std::move(*read);
    });
    EXPECT_EQ(*back, record);
    // Decompression, the 20,000-entry walk and the large artifact copy together must poll more
    // than 5 times.
    EXPECT_GT(polls, 5);
  }
}

}  // namespace
}  // namespace ov
