// `SerTransformationRecord`, `SerPassEntry` and `SerErasedArtifact`: the byte form of a
// transformation record.
#pragma once

#include <optional>
#include <vector>

#include "serializer/envelope.hpp"
#include "transpiler/record.hpp"

namespace ov {

/// One `SerPassEntry` encoding per entry, in record order; nested records are written first.
std::vector<Bytes> encode_pass_entries(const TransformationRecord& record);
/// `SerTransformationRecord::encode_to_vec`: every element, also an empty one.
Bytes encode_transformation_record_entries(const std::vector<Bytes>& entries);
/// `SerErasedArtifact::encode_to_vec`.
Bytes encode_erased_artifact(const ErasedArtifact& artifact);
/// The bare `SerTransformationRecord` of a record.
Bytes encode_transformation_record_message(const TransformationRecord& record);
/// The top-level blob: message, `write_compressed`, `write_versioned` with version 0.
Result<Bytes> encode_transformation_record(const TransformationRecord& record,
                                           std::optional<bool> compress,
                                           std::optional<int32_t> level);

/// Nested records deeper than 100 levels fail with `Decoding`. Missing required fields panic
/// ("id was not serialized", "artifact was not serialized", "record was not serialized"). The
/// readers step `poll` (their own when not given), artifacts of hundreds of megabytes included,
/// and fail with `Interrupted` when it asks to stop.
Result<TransformationRecord> decode_transformation_record_message(ByteView bytes);
Result<TransformationRecord> decode_transformation_record_message(ByteView bytes,
                                                                  InterruptPoll& poll);
Result<PassEntry> decode_pass_entry(ByteView bytes);
Result<ErasedArtifact> decode_erased_artifact(ByteView bytes);
Result<ErasedArtifact> decode_erased_artifact(ByteView bytes, InterruptPoll& poll);
/// Undoes the envelopes (the version is not looked at), then the record message, with one poll
/// for both.
ReadResult<TransformationRecord> decode_transformation_record(ByteView blob);

}  // namespace ov
