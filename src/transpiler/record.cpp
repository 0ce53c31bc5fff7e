// Record entries and the depth-first searches of a record.
#include "transpiler/record.hpp"

#include "base/interrupt.hpp"
#include "core/utils/unicode.hpp"

namespace ov {
namespace {

// The names an entry is found by, in the order they are tried; unused slots stay null.
struct EntryNames {
  const std::string* first = nullptr;
  const std::string* second = nullptr;
};

// Transform and Composite entries are found by pass name, then pass id; analyses only by pass
// name; a Pipeline by its name; a ControlFlow by pass name, then its plan's name. The pointers
// point into `e`, and a kind outside the switch gets no names and never matches.
EntryNames names_of(const PassEntry& e) {
  switch (e.kind) {
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      return {&e.pass_name, &e.pass_id};
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      return {&e.pass_name, nullptr};
    case PassEntryKind::Pipeline:
      return {&e.name, nullptr};
    case PassEntryKind::ControlFlow:
      return {&e.pass_name, &e.name};
  }
  return {};
}

// Only these kinds carry a nested record to search; the factory functions leave `record` empty for
// the others.
bool nests(PassEntryKind kind) {
  return kind == PassEntryKind::Pipeline || kind == PassEntryKind::ControlFlow;
}

// An entry's own names are tried before its nested record, which is searched before the next
// entry, so an enclosing entry that matches wins over what it holds. A record may hold millions of
// entries: a step of `poll` per entry, and `stop` holds the stop when it asks for one (nothing is
// found then).
template <class Match>
const PassEntry* depth_first(const TransformationRecord& record, const Match& match,
                             InterruptPoll& poll, Status& stop) {
  for (const PassEntry& e : record.entries) {
    // The poll is stepped before the entry is looked at, so a stop can come even at the first
    // entry; the stop is moved out and null returned.
    if (Status go_on = poll.step(); !go_on) [[unlikely]] {
      stop = std::move(go_on);
      return nullptr;
    }
    const EntryNames names = names_of(e);
    if ((names.first != nullptr && match(*names.first)) ||
        (names.second != nullptr && match(*names.second))) {
      return &e;
    }
    if (nests(e.kind)) {
      if (const PassEntry* found = depth_first(e.record, match, poll, stop)) return found;
      // A null from the nested search means either no match or a stop; a held stop ends this level
      // too, so outer loops return at once instead of polling on.
      if (!stop) return nullptr;
    }
  }
  return nullptr;
}

Result<const PassEntry*> search_exact(const TransformationRecord& record, std::string_view query,
                                      InterruptPoll& poll) {
  Status stop;
  const PassEntry* found = depth_first(
      record, [&](const std::string& name) { return name == query; }, poll, stop);
  // A stop becomes this result's error; `found` is null in that case anyway.
  OV_TRY(std::move(stop));
  return found;
}

Result<const PassEntry*> search_partial(const TransformationRecord& record,
                                        std::string_view lowered_query, InterruptPoll& poll) {
  Status stop;
  const PassEntry* found = depth_first(
      record,
      [&](const std::string& name) {
        // Each tried name is lowered afresh while the query is lowered once by the caller, so case
        // is ignored on both sides: "Pre", lowered by `find` to "pre", matches a pass named
        // "Presolve".
        return to_lower(name).find(lowered_query) != std::string::npos;
      },
      poll, stop);
  OV_TRY(std::move(stop));
  return found;
}

}  // namespace

PassEntry PassEntry::transform(std::string pass_id, std::string pass_name,
                               ErasedArtifact artifact) {
  PassEntry e;
  e.kind = PassEntryKind::Transform;
  e.pass_id = std::move(pass_id);
  e.pass_name = std::move(pass_name);
  e.artifact = std::move(artifact);
  return e;
}

PassEntry PassEntry::analysis(std::string pass_name) {
  PassEntry e;
  e.kind = PassEntryKind::Analysis;
  e.pass_name = std::move(pass_name);
  return e;
}

PassEntry PassEntry::meta_analysis(std::string pass_name) {
  PassEntry e;
  e.kind = PassEntryKind::MetaAnalysis;
  e.pass_name = std::move(pass_name);
  return e;
}

PassEntry PassEntry::pipeline(std::string name, TransformationRecord record) {
  PassEntry e;
  e.kind = PassEntryKind::Pipeline;
  e.name = std::move(name);
  e.record = std::move(record);
  return e;
}

PassEntry PassEntry::control_flow(std::string pass_name, std::string name,
                                  TransformationRecord record) {
  PassEntry e;
  e.kind = PassEntryKind::ControlFlow;
  e.pass_name = std::move(pass_name);
  e.name = std::move(name);
  e.record = std::move(record);
  return e;
}

PassEntry PassEntry::composite(std::string pass_id, std::string pass_name,
                               ErasedArtifact artifact) {
  PassEntry e = transform(std::move(pass_id), std::move(pass_name), std::move(artifact));
  e.kind = PassEntryKind::Composite;
  return e;
}

const PassEntry* TransformationRecord::find_exact(std::string_view query) const {
  InterruptPoll never = InterruptPoll::never();
  // The result is dereferenced without a check, relying on the poll from `never()` not asking to
  // stop; no Interrupted can be reported here.
  return *search_exact(*this, query, never);
}

const PassEntry* TransformationRecord::find_partial(std::string_view lowered_query) const {
  InterruptPoll never = InterruptPoll::never();
  return *search_partial(*this, lowered_query, never);
}

PassResult<const PassEntry*> TransformationRecord::find(std::string_view query, bool exact) const {
  // Checked first because an empty text is found at position 0 of every name, so a partial search
  // would return the first entry.
  if (query.empty()) return fail(TranspileError::query_failed("must not be empty", std::nullopt));
  // A default poll is stepped once per visited entry, and a stop comes back as `External` around
  // the core error through OV_TRY_EXTERNAL.
  InterruptPoll poll;
  if (exact) {
    if (const PassEntry* e = OV_TRY_EXTERNAL(search_exact(*this, query, poll))) return e;
    return fail(TranspileError::query_failed("no exact entry match found", std::string(query)));
  }
  if (const PassEntry* e = OV_TRY_EXTERNAL(search_partial(*this, to_lower(query), poll))) return e;
  return fail(TranspileError::query_failed("no partial entry match found", std::string(query)));
}

const TransformationRecord* record_of(const Error& error) noexcept {
  const Error* e = &error;
  while (e->kind() == ErrorKind::WithCause && e->inner() != nullptr) e = e->inner();
  // dynamic_cast gives null both when no record is attached and when it is not a RecordHolder; the
  // returned pointer lives as long as the error holds its record.
  const auto* holder = dynamic_cast<const RecordHolder*>(e->record().get());
  return holder == nullptr ? nullptr : &holder->record();
}

}  // namespace ov
