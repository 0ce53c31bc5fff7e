// Transformation record messages: writer and reader, nested records by recursion.
#include "transpiler/record_message.hpp"

#include <new>

#include "base/panic.hpp"
#include "serializer/wire_writer.hpp"
#include "transpiler/nesting.hpp"

namespace ov {
namespace {

// Records nest through Pipeline and ControlFlow entries; hostile input may not exhaust the stack.
// A run nests its record no deeper than its step lists, so every record a run makes reads back.
constexpr int kRecordDepthLimit = static_cast<int>(kPassNestingLimit);

// These strings are what field 1 holds on the wire, and kind_of maps them back, so changing one
// makes bytes written with it unreadable as that kind.
std::string_view entry_type(PassEntryKind kind) {
  switch (kind) {
    case PassEntryKind::Transform:
      return "PassEntry::Transform";
    case PassEntryKind::Analysis:
      return "PassEntry::Analysis";
    case PassEntryKind::MetaAnalysis:
      return "PassEntry::MetaAnalysis";
    case PassEntryKind::Pipeline:
      return "PassEntry::Pipeline";
    case PassEntryKind::ControlFlow:
      return "PassEntry::ControlFlow";
    case PassEntryKind::Composite:
      return "PassEntry::Composite";
  }
  return "";
}

// Text matching none of the six kinds yields nullopt, which decode_entry turns into
// variant_not_found.
std::optional<PassEntryKind> kind_of(std::string_view text) {
  for (const auto kind :
       {PassEntryKind::Transform, PassEntryKind::Analysis, PassEntryKind::MetaAnalysis,
        PassEntryKind::Pipeline, PassEntryKind::ControlFlow, PassEntryKind::Composite})
    if (entry_type(kind) == text) return kind;
  return std::nullopt;
}

template <class Out>
void emit_artifact(Out& out, const ErasedArtifact& artifact) {
  // Field 1 holds the tag and field 2 the data, the numbers decode_erased_artifact reads.
  out.string(1, artifact.type_tag);
  out.bytes(2, artifact.data);
}

template <class Out>
void emit_record(Out& out, const TransformationRecord& record);

// Nested records are written in place, nested no deeper than a record may be.
template <class Out>
void emit_entry(Out& out, const PassEntry& e) {
  out.step();
  std::optional<std::string_view> id;
  std::string_view name;
  bool artifact = false, record = false;
  // Field 2 carries pass_id for Transform and Composite but pass_name for ControlFlow, whose plan
  // name goes to field 3; analyses and Pipeline write no field 2. decode_entry reverses this
  // mapping kind by kind.
  switch (e.kind) {
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      id = e.pass_id;
      name = e.pass_name;
      artifact = true;
      break;
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      name = e.pass_name;
      break;
    case PassEntryKind::Pipeline:
      name = e.name;
      record = true;
      break;
    case PassEntryKind::ControlFlow:
      id = e.pass_name;
      name = e.name;
      record = true;
      break;
  }
  out.string(1, entry_type(e.kind));
  if (id) out.string_present(2, *id);
  out.string(3, name);
  // An artifact and a nested record share field 4; each kind sets at most one of the two flags,
  // and the reader decides by kind how to decode it.
  if (artifact) out.message(4, [&](auto& content) { emit_artifact(content, e.artifact); });
  if (record) out.message(4, [&](auto& content) { emit_record(content, e.record); });
}

template <class Out>
void emit_record(Out& out, const TransformationRecord& record) {
  for (const PassEntry& e : record.entries) {
    // Each entry is written as a repeated field 1, in order, which parse_record collects one by
    // one.
    out.message(1, [&](auto& entry) { emit_entry(entry, e); });
  }
}

// `content` views the input bytes rather than copying them, so it is valid only while the input
// lives; decode_entry decodes it at once as an artifact or a record, by entry type.
struct SerPassEntry {
  std::string entry_type;
  std::optional<std::string> id;
  std::string name;
  std::optional<ByteView> content;
};

// Unknown fields are skipped; a repeated id or content restarts its optional with emplace, and
// missing fields stay empty or unset for decode_entry to check.
Decoded<SerPassEntry> parse_entry(ByteView bytes, InterruptPoll& poll) {
  constexpr const char* kMsg = "SerPassEntry";
  WireReader r(bytes, kRecursionLimit, &poll);
  SerPassEntry m;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.string(k, m.entry_type), kMsg, "entry_type");
        break;
      case 2:
        OV_WIRE_FIELD(r.string(k, m.id.emplace()), kMsg, "id");
        break;
      case 3:
        OV_WIRE_FIELD(r.string(k, m.name), kMsg, "name");
        break;
      case 4:
        OV_WIRE_FIELD(r.bytes(k, m.content.emplace()), kMsg, "content");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

// Only splits the record into byte views of its field 1 entries, leaving each to decode_entry;
// other fields are skipped.
Decoded<std::vector<ByteView>> parse_record(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  std::vector<ByteView> entries;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE(r.reserve_more(entries));
      OV_WIRE_FIELD(r.bytes(k, entries.emplace_back()), "SerTransformationRecord", "entries");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return entries;
}

// Declared ahead because entries and records decode each other.
Result<TransformationRecord> decode_record(ByteView bytes, int depth, InterruptPoll& poll);

Result<PassEntry> decode_entry(ByteView bytes, int depth, InterruptPoll& poll) {
  auto parsed = parse_entry(bytes, poll);
  if (!parsed) return fail(parsed.error().to_error());
  SerPassEntry& m = *parsed;
  const auto kind = kind_of(m.entry_type);
  if (!kind) return fail(Error::variant_not_found());
  PassEntry e;
  e.kind = *kind;
  switch (*kind) {
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      e.pass_name = std::move(m.name);
      break;
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      e.pass_name = std::move(m.name);
      // A Transform or Composite without field 2 or field 4 ends in panic rather than an error
      // result; Pipeline and ControlFlow below do the same for their missing fields.
      if (!m.id) panic("id was not serialized");
      e.pass_id = std::move(*m.id);
      if (!m.content) panic("artifact was not serialized");
      e.artifact = OV_TRY(decode_erased_artifact(*m.content, poll));
      break;
    case PassEntryKind::Pipeline:
      e.name = std::move(m.name);
      if (!m.content) panic("record was not serialized");
      // A nested record is one level deeper, so depth grows by one per Pipeline or ControlFlow on
      // the path.
      e.record = OV_TRY(decode_record(*m.content, depth + 1, poll));
      break;
    case PassEntryKind::ControlFlow:
      if (!m.id) panic("id was not serialized");
      e.pass_name = std::move(*m.id);
      e.name = std::move(m.name);
      if (!m.content) panic("record was not serialized");
      e.record = OV_TRY(decode_record(*m.content, depth + 1, poll));
      break;
  }
  return e;
}

Result<TransformationRecord> decode_record(ByteView bytes, int depth, InterruptPoll& poll) {
  // Top-level decoding starts at depth 1, so with limit L a record inside L-1 nested entries has
  // depth L and is read, while one more level gives L+1 and fails before any of its bytes are
  // parsed.
  if (depth > kRecordDepthLimit) [[unlikely]]
    return fail(Error::decoding("transformation records nested deeper than " +
                                std::to_string(kRecordDepthLimit) + " levels"));
  auto entries = parse_record(bytes, poll);
  if (!entries) return fail(entries.error().to_error());
  TransformationRecord record;
  record.entries.reserve(entries->size());
  for (const ByteView entry : *entries)
    record.entries.push_back(OV_TRY(decode_entry(entry, depth, poll)));
  return record;
}

}  // namespace

// Each entry becomes a standalone message, in record order; encode_transformation_record_entries
// can wrap such pieces back into a record.
std::vector<Bytes> encode_pass_entries(const TransformationRecord& record) {
  std::vector<Bytes> out;
  out.reserve(record.entries.size());
  for (const auto& e : record.entries) {
    out.push_back(encode_message([&](auto& entry) { emit_entry(entry, e); }));
  }
  return out;
}

Bytes encode_transformation_record_entries(const std::vector<Bytes>& entries) {
  return encode_message([&](auto& out) {
    // Every piece goes out as field 1, the field parse_record reads entries from, so joined pieces
    // read back as one record.
    for (const auto& e : entries) out.bytes_present(1, e);
  });
}

Bytes encode_erased_artifact(const ErasedArtifact& artifact) {
  return encode_message([&](auto& out) { emit_artifact(out, artifact); });
}

Bytes encode_transformation_record_message(const TransformationRecord& record) {
  return encode_message([&](auto& out) { emit_record(out, record); });
}

Result<Bytes> encode_transformation_record(const TransformationRecord& record,
                                           std::optional<bool> compress,
                                           std::optional<int32_t> level) {
  // Artifacts of gigabytes and millions of entries: written once, in the polled forms.
  return write_blob_emitted([&](auto& out) { emit_record(out, record); }, compress, level, 0);
}

Result<ErasedArtifact> decode_erased_artifact(ByteView bytes, InterruptPoll& poll) {
  constexpr const char* kMsg = "SerErasedArtifact";
  WireReader r(bytes, kRecursionLimit, &poll);
  ErasedArtifact a;
  // The loop runs in a lambda so OV_WIRE can return a DecodeStatus from it, converted once to a
  // core error below; unknown fields are skipped and missing ones leave an empty tag or data.
  auto parsed = [&]() -> DecodeStatus {
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      switch (k.field) {
        case 1:
          OV_WIRE_FIELD(r.string(k, a.type_tag), kMsg, "type_tag");
          break;
        case 2:
          OV_WIRE_FIELD(r.bytes(k, a.data), kMsg, "data");
          break;
        default:
          OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  return a;
}

Result<ErasedArtifact> decode_erased_artifact(ByteView bytes) {
  // The overloads without a poll make a default one of their own.
  InterruptPoll poll;
  return decode_erased_artifact(bytes, poll);
}

Result<PassEntry> decode_pass_entry(ByteView bytes) {
  InterruptPoll poll;
  // A lone entry starts at depth 1, as the entries of a top-level record do, so its nested records
  // meet the same limit.
  return decode_entry(bytes, 1, poll);
}

Result<TransformationRecord> decode_transformation_record_message(ByteView bytes,
                                                                  InterruptPoll& poll) {
  return decode_record(bytes, 1, poll);
}

Result<TransformationRecord> decode_transformation_record_message(ByteView bytes) {
  InterruptPoll poll;
  return decode_transformation_record_message(bytes, poll);
}

ReadResult<TransformationRecord> decode_transformation_record(ByteView blob) {
  // read_opened_blob opens the blob and hands over its payload and a poll; the payload bytes are
  // then read as a record message starting at depth 1.
  return read_opened_blob<TransformationRecord>(
      blob, [](const BlobPayload& payload, InterruptPoll& poll) {
        return decode_transformation_record_message(payload.data, poll);
      });
}

}  // namespace ov
