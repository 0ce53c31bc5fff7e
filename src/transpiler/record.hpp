// The transformation record: what each step of a run did, nested as the steps were, with the
// artifact of every transformation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/solution/solution.hpp"
#include "serializer/wire_reader.hpp"
#include "transpiler/pass_error.hpp"

namespace ov {

// A pass's artifact: a tag naming its format (as a rule the id of the pass that made it) and the
// pass's encoded artifact, empty for a pass without artifact data.
struct ErasedArtifact {
  std::string type_tag;
  Bytes data;

  ErasedArtifact clone() const { return *this; }
  friend bool operator==(const ErasedArtifact&, const ErasedArtifact&) = default;
};

// Variant numbers are the tags of the byte form.
enum class PassEntryKind : uint8_t {
  Transform = 0,
  Analysis,
  MetaAnalysis,
  Pipeline,
  ControlFlow,
  Composite,
};

struct PassEntry;

struct TransformationRecord {
  std::vector<PassEntry> entries;

  /// The first entry, depth first, one of whose names equals `query` byte for byte.
  const PassEntry* find_exact(std::string_view query) const;
  /// The first entry, depth first, one of whose lower-cased names contains `lowered_query`
  /// (which the caller lower-cases).
  const PassEntry* find_partial(std::string_view lowered_query) const;
  /// The search offered to Python: `QueryFailed` for an empty query or no match, `Interrupted`
  /// when the interrupt hook asks to stop.
  [[nodiscard]] PassResult<const PassEntry*> find(std::string_view query, bool exact) const;

  /// Maps a solution of the rewritten model back, last entry first (see backward.cpp). The
  /// solution is taken over and released on failure.
  [[nodiscard]] PassResult<Solution> backward(Solution solution) const;

  friend bool operator==(const TransformationRecord&, const TransformationRecord&);
};

// One entry; which fields carry meaning depends on the kind:
// Transform, Composite: pass_id, pass_name, artifact. Analysis, MetaAnalysis: pass_name.
// Pipeline: name, record. ControlFlow: pass_name, name (the plan's), record.
struct PassEntry {
  PassEntryKind kind = PassEntryKind::Analysis;
  std::string pass_id;
  std::string pass_name;
  std::string name;
  ErasedArtifact artifact;
  TransformationRecord record;

  static PassEntry transform(std::string pass_id, std::string pass_name, ErasedArtifact artifact);
  static PassEntry analysis(std::string pass_name);
  static PassEntry meta_analysis(std::string pass_name);
  static PassEntry pipeline(std::string name, TransformationRecord record);
  static PassEntry control_flow(std::string pass_name, std::string name,
                                TransformationRecord record);
  static PassEntry composite(std::string pass_id, std::string pass_name, ErasedArtifact artifact);

  friend bool operator==(const PassEntry&, const PassEntry&) = default;
};

inline bool operator==(const TransformationRecord& a, const TransformationRecord& b) {
  return a.entries == b.entries;
}

// A record moved into a core error (`Error::transformation`, `Error::infeasible`).
class RecordHolder final : public ErasedRecord {
 public:
  explicit RecordHolder(TransformationRecord record) noexcept : record_(std::move(record)) {}
  const TransformationRecord& record() const noexcept { return record_; }

 private:
  TransformationRecord record_;
};

/// The record carried by a `Transformation` or `Infeasible` error, looked for inside any number
/// of `WithCause` layers; null when there is none.
const TransformationRecord* record_of(const Error& error) noexcept;

}  // namespace ov
