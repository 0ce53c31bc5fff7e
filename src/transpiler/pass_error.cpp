// Texts of the pass errors, cause chains, and the conversion into the core error.
#include "transpiler/pass_error.hpp"

#include "base/debug_text.hpp"
#include "transpiler/record.hpp"

namespace ov {
namespace {

// Joins each link that `chain_text` appends after the first error's text.
constexpr std::string_view kCausedBy = " - caused by: ";

// An interruption (Ctrl-C through the interrupt hook, or a Python exception that is no
// `Exception`, wrapped around it) stops the caller as itself, never as a pass failure.
bool is_interruption(const Error& e) noexcept {
  // Follows `inner()` only while the error is `WithCause` and has an inner error, then tests the
  // innermost one: `WithCause(WithCause(Interrupted))` counts, while a `WithCause` with no inner
  // error does not.
  const Error* inner = &e;
  while (inner->kind() == ErrorKind::WithCause && inner->inner() != nullptr) inner = inner->inner();
  return inner->kind() == ErrorKind::Interrupted;
}

// Writes "label: " followed by the value as `append_debug_quoted` renders it.
void append_field(std::string& out, std::string_view label, std::string_view value) {
  out += label;
  out += ": ";
  append_debug_quoted(out, value);
}

}  // namespace

// ---- PassError ----

PassError PassError::analysis(std::string name, std::string msg) {
  return PassError(Kind::Analysis, std::move(name), std::move(msg));
}

PassError PassError::transformation(std::string name, std::string msg) {
  return PassError(Kind::Transformation, std::move(name), std::move(msg));
}

PassError PassError::backward(std::string id, std::string msg) {
  return PassError(Kind::Backward, std::move(id), std::move(msg));
}

// The source is held in a shared pointer, so copies of this error share one `ErrorValue`; `first_`
// and `second_` stay empty for this kind.
PassError PassError::external(ErrorValue error) {
  PassError e(Kind::External, {}, {});
  e.source_ = std::make_shared<const ErrorValue>(std::move(error));
  return e;
}

PassError PassError::infeasible(std::string location, std::string reason) {
  return PassError(Kind::Infeasible, std::move(location), std::move(reason));
}

// Across the kinds, `first_` holds the name, id or location and `second_` holds the message or
// reason.
std::string PassError::display() const {
  switch (kind_) {
    case Kind::Analysis:
      return "analysis '" + first_ + "' failed: " + second_;
    case Kind::Transformation:
      return "transformation '" + first_ + "' failed: " + second_;
    case Kind::Backward:
      return "backward '" + first_ + "' failed: " + second_;
    case Kind::External:
      return "external: " + source_->chain_text();
    case Kind::Infeasible:
      return "model is infeasible at " + first_ + ": " + second_;
  }
  return {};
}

// Builds a struct-like text such as `Analysis { name: ..., msg: ... }`; the `External` case
// replaces `out` with its source's debug text.
std::string PassError::debug() const {
  std::string out;
  const auto two = [&](std::string_view variant, std::string_view a, std::string_view b) {
    out += variant;
    out += " { ";
    append_field(out, a, first_);
    out += ", ";
    append_field(out, b, second_);
    out += " }";
  };
  switch (kind_) {
    case Kind::Analysis:
      two("Analysis", "name", "msg");
      break;
    case Kind::Transformation:
      two("Transformation", "name", "msg");
      break;
    case Kind::Backward:
      two("Backward", "id", "msg");
      break;
    case Kind::External:
      out = "External(" + source_->debug() + ")";
      break;
    case Kind::Infeasible:
      two("Infeasible", "location", "reason");
      break;
  }
  return out;
}

// ---- ErrorValue ----

std::string ErrorValue::display() const {
  // An `ErrorValue` holds either a core error or a pass error; a non-null `core()` decides which
  // one is shown.
  if (const Error* e = core()) return e->display();
  return pass()->display();
}

std::string ErrorValue::debug() const {
  if (const Error* e = core()) return e->debug();
  return pass()->debug();
}

// Starts from this value's own text, then follows pass errors through `source()`, adding " -
// caused by: " and each link's text until a pass error has no source. A core error ends the walk,
// after adding its `WithCause` source's text once.
std::string ErrorValue::chain_text() const {
  std::string out = display();
  for (const ErrorValue* v = this;;) {
    if (const Error* e = v->core()) {
      // A core error's only cause is the cause of `WithCause`; that cause has none of its own.
      if (e->kind() == ErrorKind::WithCause && e->source()) {
        out += kCausedBy;
        out += e->source()->display();
      }
      return out;
    }
    v = v->pass()->source();
    if (v == nullptr) return out;
    out += kCausedBy;
    out += v->display();
  }
}

// Null when the chain ends at a pass error with no source, so callers must check before
// dereferencing.
const Error* ErrorValue::first_core_error() const noexcept {
  for (const ErrorValue* v = this; v != nullptr; v = v->pass()->source()) {
    if (const Error* e = v->core()) return e;
  }
  return nullptr;
}

// ---- TranspileError ----

TranspileError TranspileError::missing_analysis(std::string id) {
  return TranspileError(Kind::MissingAnalysis, std::move(id), {});
}

TranspileError TranspileError::mismatched_analysis_type(std::string type_name, std::string id) {
  return TranspileError(Kind::MismatchedAnalysisType, std::move(type_name), std::move(id));
}

TranspileError TranspileError::unsatisfied_requirement(std::string pass, std::string id) {
  return TranspileError(Kind::UnsatisfiedRequirement, std::move(pass), std::move(id));
}

TranspileError TranspileError::unregistered_backward(std::string id) {
  return TranspileError(Kind::UnregisteredBackward, std::move(id), {});
}

TranspileError TranspileError::artifact_type_mismatch(std::string expected, std::string found) {
  return TranspileError(Kind::ArtifactTypeMismatch, std::move(expected), std::move(found));
}

// `second_` is empty both when no query is given and when the query is an empty string;
// `has_query_` keeps these two cases apart for `display`.
TranspileError TranspileError::query_failed(std::string reason, std::optional<std::string> query) {
  TranspileError e(Kind::QueryFailed, std::move(reason), query ? std::move(*query) : std::string());
  e.has_query_ = query.has_value();
  return e;
}

TranspileError TranspileError::external(ErrorValue error) {
  TranspileError e(Kind::External, {}, {});
  e.external_ = std::make_shared<const ErrorValue>(std::move(error));
  return e;
}

TranspileError TranspileError::infeasible(std::string location, std::string reason) {
  return TranspileError(Kind::Infeasible, std::move(location), std::move(reason));
}

// The limit is stored as text in `first_`, so `display` can splice it in without converting it
// again.
TranspileError TranspileError::nesting_too_deep(size_t limit) {
  return TranspileError(Kind::NestingTooDeep, std::to_string(limit), {});
}

std::string TranspileError::display() const {
  switch (kind_) {
    case Kind::MissingAnalysis:
      return "missing analysis pass '" + first_ + "'";
    case Kind::MismatchedAnalysisType:
      return "mismatched analysis pass type '" + first_ + "' for key '" + second_ + "'";
    case Kind::UnsatisfiedRequirement:
      return "pass '" + first_ + "' requires '" + second_ + "' to be satisfied first";
    case Kind::UnregisteredBackward:
      return "unregistered pass for backwards '" + first_ + "'";
    case Kind::ArtifactTypeMismatch:
      return "artifact type mismatch: expected '" + first_ + "', found '" + second_ + "'";
    case Kind::QueryFailed:
      return has_query_ ? "query failed: " + first_ + " for '" + second_ + "'"
                        : "query failed: " + first_;
    case Kind::External:
      return "external: " + external_->chain_text();
    case Kind::Infeasible:
      return "model is infeasible at " + first_ + ": " + second_;
    case Kind::NestingTooDeep:
      return "pass steps nest deeper than " + first_ + " levels";
  }
  return {};
}

// Wrapped as `External` around a transformation pass error in the reader's name; when converted,
// it therefore goes through the external branch and carries its chain text.
TranspileError analysis_result_of_another_kind(std::string_view reader, std::string_view id) {
  return TranspileError::external(PassError::transformation(
      std::string(reader), "the analysis result '" + std::string(id) +
                               "' is of another kind than its analysis stores: a pass other "
                               "than that analysis stored its own result under that id"));
}

// Only `External` errors can be interruptions: the first core error in the chain decides, looking
// through any `WithCause` wrappers.
bool TranspileError::interrupted() const noexcept {
  if (kind_ != Kind::External) return false;
  const Error* first = external_->first_core_error();
  return first != nullptr && is_interruption(*first);
}

// When a record is given, it moves into a shared `RecordHolder` that goes with the converted
// error; otherwise the handle stays empty.
Error TranspileError::into_error_with_record(std::optional<TransformationRecord> record) && {
  RecordHandle held;
  if (record) held = std::make_shared<const RecordHolder>(std::move(*record));
  switch (kind_) {
    case Kind::External: {
      const Error* first = external_->first_core_error();
      // An interruption is returned as its own core error, copied and without the record, so that
      // the caller stops as an interruption rather than as a failure.
      if (interrupted()) return *first;
      Error converted = Error::transformation(external_->chain_text(), std::move(held));
      // Any other external failure becomes a transformation error carrying the full chain text; a
      // `WithCause` first core error also gets its cause reattached.
      if (first != nullptr && first->kind() == ErrorKind::WithCause) {
        // The same cause object, so that Python sets that very exception as the cause.
        return Error::with_cause(std::move(converted), first->source());
      }
      return converted;
    }
    // Location and reason stay separate fields here instead of being merged into one text.
    case Kind::Infeasible:
      return Error::infeasible(std::move(first_), std::move(second_), std::move(held));
    default:
      return Error::transformation(display(), std::move(held));
  }
}

// The same conversion as `into_error_with_record`, with no record attached.
Error TranspileError::into_error() && {
  return std::move(*this).into_error_with_record(std::nullopt);
}

}  // namespace ov
