// `SerTransformationRecord`, `SerPassEntry` and `SerErasedArtifact`: the byte form of a pass
// record. The record types here are minimal stand-ins until the pass manager's own land.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "serializer/envelope.hpp"

namespace ov::ser {

// A pass's artifact: the pass id as type tag and the pass's encoded artifact bytes.
struct ErasedArtifact {
  std::string type_tag;
  Bytes data;

  ErasedArtifact clone() const { return *this; }
  friend bool operator==(const ErasedArtifact&, const ErasedArtifact&) = default;
};

struct PassEntry;

struct TransformationRecord {
  std::vector<PassEntry> entries;
  friend bool operator==(const TransformationRecord&, const TransformationRecord&);
};

enum class PassEntryKind : uint8_t { Transform, Analysis, MetaAnalysis, Pipeline, ControlFlow, Composite };

// One record entry; which fields carry meaning depends on the kind:
// Transform, Composite: pass_id, pass_name, artifact. Analysis, MetaAnalysis: pass_name.
// Pipeline: name, record. ControlFlow: pass_name, name, record.
struct PassEntry {
  PassEntryKind kind = PassEntryKind::Analysis;
  std::string pass_id;
  std::string pass_name;
  std::string name;
  ErasedArtifact artifact;
  TransformationRecord record;

  friend bool operator==(const PassEntry&, const PassEntry&) = default;
};

inline bool operator==(const TransformationRecord& a, const TransformationRecord& b) {
  return a.entries == b.entries;
}

}  // namespace ov::ser

namespace ov {

/// One `SerPassEntry` encoding per entry, in record order; nested records are written first.
std::vector<Bytes> encode_pass_entries(const ser::TransformationRecord& record);
/// `SerTransformationRecord::encode_to_vec`: every element, also an empty one.
Bytes encode_transformation_record_entries(const std::vector<Bytes>& entries);
/// `SerErasedArtifact::encode_to_vec`.
Bytes encode_erased_artifact(const ser::ErasedArtifact& artifact);
/// The bare `SerTransformationRecord` of a record.
Bytes encode_transformation_record_message(const ser::TransformationRecord& record);
/// The top-level blob: message, `write_compressed`, `write_versioned` with version 0.
Result<Bytes> encode_transformation_record(const ser::TransformationRecord& record,
                                           std::optional<bool> compress,
                                           std::optional<int32_t> level);

/// Nested records deeper than 100 levels fail with `Decoding`. Missing required fields panic
/// ("id was not serialized", "artifact was not serialized", "record was not serialized").
Result<ser::TransformationRecord> decode_transformation_record_message(ByteView bytes);
Result<ser::PassEntry> decode_pass_entry(ByteView bytes);
Result<ser::ErasedArtifact> decode_erased_artifact(ByteView bytes);
/// Undoes the envelopes (the version is not looked at), then the record message.
ReadResult<ser::TransformationRecord> decode_transformation_record(ByteView blob);

}  // namespace ov
