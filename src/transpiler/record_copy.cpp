// The polled copies of records.
#include "transpiler/record_copy.hpp"

#include <algorithm>

#include "serializer/byte_copy.hpp"

namespace ov {

Result<std::string> copy_text(std::string_view text, InterruptPoll& poll) {
  // Text of at most 1 MiB is copied in one go without a step; longer text goes in 1 MiB pieces
  // with a step of weight 256 before each, so 3.5 MiB takes four pieces and four steps.
  constexpr size_t kPiece = size_t{1} << 20;
  if (text.size() <= kPiece) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); at += kPiece) {
    OV_TRY(poll.step(256));
    out.append(text.substr(at, kPiece));
  }
  return out;
}

Result<ErasedArtifact> copy_artifact(const ErasedArtifact& artifact, InterruptPoll& poll) {
  ErasedArtifact out;
  out.type_tag = OV_TRY(copy_text(artifact.type_tag, poll));
  out.data = OV_TRY(copy_bytes(artifact.data, poll));
  return out;
}

// Nested no deeper than a record's byte form or a run allows: the recursion is bounded.
Result<PassEntry> copy_entry(const PassEntry& entry, InterruptPoll& poll) {
  // One step per entry before any field is copied, so a record of many short entries still answers
  // a stop.
  OV_TRY(poll.step());
  PassEntry out;
  out.kind = entry.kind;
  out.pass_id = OV_TRY(copy_text(entry.pass_id, poll));
  out.pass_name = OV_TRY(copy_text(entry.pass_name, poll));
  out.name = OV_TRY(copy_text(entry.name, poll));
  out.artifact = OV_TRY(copy_artifact(entry.artifact, poll));
  // Recursion through copy_record copies the nested record; any error drops the partial copy and
  // is returned as it is.
  out.record = OV_TRY(copy_record(entry.record, poll));
  return out;
}

Result<TransformationRecord> copy_record(const TransformationRecord& record, InterruptPoll& poll) {
  TransformationRecord out;
  out.entries.reserve(record.entries.size());
  for (const PassEntry& entry : record.entries)
    out.entries.push_back(OV_TRY(copy_entry(entry, poll)));
  return out;
}

}  // namespace ov
