// Copies of records, entries and artifacts that answer Ctrl-C: an artifact may hold gigabytes and
// a record millions of entries.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "transpiler/record.hpp"

namespace ov {

/// Copies stepping `poll` per entry and per megabyte of bytes or text; `Interrupted` when it
/// asks to stop, and no copy. A small one costs what a plain copy does.
[[nodiscard]] Result<std::string> copy_text(std::string_view text, InterruptPoll& poll);
[[nodiscard]] Result<ErasedArtifact> copy_artifact(const ErasedArtifact& artifact,
                                                   InterruptPoll& poll);
[[nodiscard]] Result<PassEntry> copy_entry(const PassEntry& entry, InterruptPoll& poll);
[[nodiscard]] Result<TransformationRecord> copy_record(const TransformationRecord& record,
                                                       InterruptPoll& poll);

}  // namespace ov
