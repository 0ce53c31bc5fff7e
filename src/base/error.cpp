// Payloads, message texts and Debug texts of the error enumeration.
#include "base/error.hpp"

#include <array>

#include "base/debug_text.hpp"

namespace ov {

// Fields a and b hold the one or two text fields of a variant. The record is set only by
// transformation and infeasible, and inner and cause only by with_cause.
struct Error::Rep {
  ErrorKind kind;
  std::string a;
  std::string b;
  RecordHandle record;
  std::unique_ptr<Error> inner;
  CauseHandle cause;
};

namespace {

// How each variant is laid out: its message pattern and its Debug shape.
enum class Shape : uint8_t {
  Unit,        // no payload
  Text,        // one ErrString
  PlainText,   // plain text, then an ErrString
  Record,      // Transformation { msg, record }
  Infeasible,  // Infeasible { location, reason, record }
  Cause,       // WithCause(inner, cause)
};

// One row of the table below. The name is what append_debug writes, and the three texts frame the
// fields in append_display.
struct KindInfo {
  std::string_view name;
  Shape shape;
  std::string_view before;  // message text before the first field
  std::string_view middle;  // between the two fields
  std::string_view after;   // after the last field
};

// Indexed by the ErrorKind value, so rows must keep the enum's order. Too many rows fail to
// compile. Too few leave trailing kinds with an empty name and empty texts. For example,
// VariableNameInvalid displays as "variable name 'n' invalid: reason".
constexpr std::array<KindInfo, kErrorKindCount> kKinds{{
    {"DifferentEnvironments", Shape::Unit, "different environments encountered", "", ""},
    {"VariableExists", Shape::Text, "variable exists: ", "", ""},
    {"VariableNotExisting", Shape::Text, "variable does not exist: ", "", ""},
    {"VariableNameInvalid", Shape::PlainText, "variable name '", "' invalid: ", ""},
    {"ConstraintNameInvalid", Shape::Text, "constraint name invalid: ", "", ""},
    {"InvalidBounds", Shape::Text, "invalid bounds: ", "", ""},
    {"InvalidInversion", Shape::Text, "invalid inversion: ", "", ""},
    {"Compression", Shape::Text, "compression failed: ", "", ""},
    {"Decoding", Shape::Text, "decoding failed: ", "", ""},
    {"Formatter", Shape::Text, "formatting failed: ", "", ""},
    {"UnsupportedOperation", Shape::Text, "unsupported operation: ", "", ""},
    {"Internal", Shape::Text, "internal Orvela error: '", "", "'"},
    {"Dtype", Shape::Text, "invalid data type: ", "", ""},
    {"Computation", Shape::Text, "error during computation: ", "", ""},
    {"NoConstraintForKey", Shape::Text, "no constraint for key: ", "", ""},
    {"DuplicateConstraintName", Shape::Text, "duplicate constraint name: ", "", ""},
    {"ModelNotQuadratic", Shape::Unit, "the model is not linear or quadratic", "", ""},
    {"ModelNotUnconstrained", Shape::Unit, "the model is not unconstrained", "", ""},
    {"ModelSenseNotMinimize", Shape::Unit, "the model's sense is not Minimize", "", ""},
    {"Vtype", Shape::Text, "unexpected Vtype: ", "", ""},
    {"Translation", Shape::Text, "translation error: ", "", ""},
    {"IndexOutOfBounds", Shape::Text, "index out of bounds: ", "", ""},
    {"Evaluation", Shape::Text, "error in evaluation: ", "", ""},
    {"SampleIncorrectLength", Shape::Text, "sample incorrect length: ", "", ""},
    {"SampleUnexpectedVariable", Shape::Text, "sample contains unexpected variable: ", "", ""},
    {"SampleIncompatibleVtype", Shape::Unit, "sample contains incompatible variable assignments",
     "", ""},
    {"VariableNames", Shape::Text, "", "", ""},
    {"TransformationPass", Shape::PlainText, "error in Transformation pass '", "': ", ""},
    {"AnalysisPass", Shape::PlainText, "error in Analysis pass '", "': ", ""},
    {"IfElsePass", Shape::Text, "error in IfElse pass: ", "", ""},
    {"MetaAnalysisPass", Shape::PlainText, "error in MetaAnalysis pass '", "': ", ""},
    {"Transformation", Shape::Record, "transformation error: ", "", ""},
    {"RandomSampling", Shape::Text, "random sampling failed due to: ", "", ""},
    {"InvalidTolerance", Shape::Text, "invalid tolerance: ", "", ""},
    {"Infeasible", Shape::Infeasible, "model is infeasible at ", ": ", ""},
    {"WithCause", Shape::Cause, "", " - caused by: ", ""},
    {"Interrupted", Shape::Unit, "interrupted", "", ""},
}};

// Indexes without a range check, so kind must be a declared ErrorKind.
const KindInfo& info(ErrorKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// The accessors return these by reference for an Error whose rep_ is null, so they need static
// lifetime.
const std::string kEmpty;
const RecordHandle kNoRecord;
const CauseHandle kNoCause;

void append_err_string(std::string& out, std::string_view text) {
  out += "ErrString(";
  append_debug_quoted(out, text);
  out += ')';
}

// Shows only whether a record is present, never its contents.
void append_record(std::string& out, const RecordHandle& record) {
  out += record ? "Some(ErasedRecord(..))" : "None";
}

}  // namespace

std::string_view error_kind_name(ErrorKind kind) noexcept { return info(kind).name; }

Error::Error(std::unique_ptr<Rep> rep) noexcept : rep_(std::move(rep)) {}
Error::~Error() = default;
Error::Error(Error&&) noexcept = default;
Error& Error::operator=(Error&&) noexcept = default;

// Deep-copies the chain: inner is copied recursively, and the record and cause handles are copied
// as handles. The source must hold a rep_.
Error::Error(const Error& other)
    : rep_(std::make_unique<Rep>(
          Rep{other.rep_->kind, other.rep_->a, other.rep_->b, other.rep_->record,
              other.rep_->inner ? std::make_unique<Error>(*other.rep_->inner) : nullptr,
              other.rep_->cause})) {}

// Builds a full copy first, then moves it in. The self check skips that work when an Error is
// assigned to itself.
Error& Error::operator=(const Error& other) {
  if (this != &other) *this = Error(other);
  return *this;
}

// Leaves record, inner and cause empty. The factories that need them fill them in after make
// returns.
Error Error::make(ErrorKind kind, std::string a, std::string b) {
  return Error(
      std::make_unique<Rep>(Rep{kind, std::move(a), std::move(b), nullptr, nullptr, nullptr}));
}

Error Error::different_environments() { return make(ErrorKind::DifferentEnvironments); }
Error Error::variable_exists(std::string t) {
  return make(ErrorKind::VariableExists, std::move(t));
}
Error Error::variable_not_existing(std::string t) {
  return make(ErrorKind::VariableNotExisting, std::move(t));
}
Error Error::variable_name_invalid(std::string name, std::string reason) {
  return make(ErrorKind::VariableNameInvalid, std::move(name), std::move(reason));
}
Error Error::constraint_name_invalid(std::string t) {
  return make(ErrorKind::ConstraintNameInvalid, std::move(t));
}
Error Error::invalid_bounds(std::string t) { return make(ErrorKind::InvalidBounds, std::move(t)); }
Error Error::invalid_inversion(std::string t) {
  return make(ErrorKind::InvalidInversion, std::move(t));
}
Error Error::compression(std::string t) { return make(ErrorKind::Compression, std::move(t)); }
Error Error::decoding(std::string t) { return make(ErrorKind::Decoding, std::move(t)); }
Error Error::formatter(std::string t) { return make(ErrorKind::Formatter, std::move(t)); }
Error Error::unsupported_operation(std::string t) {
  return make(ErrorKind::UnsupportedOperation, std::move(t));
}
Error Error::internal(std::string t) { return make(ErrorKind::Internal, std::move(t)); }
Error Error::dtype(std::string t) { return make(ErrorKind::Dtype, std::move(t)); }
Error Error::computation(std::string t) { return make(ErrorKind::Computation, std::move(t)); }
Error Error::no_constraint_for_key(std::string t) {
  return make(ErrorKind::NoConstraintForKey, std::move(t));
}
Error Error::duplicate_constraint_name(std::string t) {
  return make(ErrorKind::DuplicateConstraintName, std::move(t));
}
Error Error::model_not_quadratic() { return make(ErrorKind::ModelNotQuadratic); }
Error Error::model_not_unconstrained() { return make(ErrorKind::ModelNotUnconstrained); }
Error Error::model_sense_not_minimize() { return make(ErrorKind::ModelSenseNotMinimize); }
Error Error::vtype(std::string t) { return make(ErrorKind::Vtype, std::move(t)); }
Error Error::translation(std::string t) { return make(ErrorKind::Translation, std::move(t)); }
Error Error::index_out_of_bounds(std::string t) {
  return make(ErrorKind::IndexOutOfBounds, std::move(t));
}
Error Error::evaluation(std::string t) { return make(ErrorKind::Evaluation, std::move(t)); }
Error Error::sample_incorrect_length(std::string t) {
  return make(ErrorKind::SampleIncorrectLength, std::move(t));
}
Error Error::sample_unexpected_variable(std::string t) {
  return make(ErrorKind::SampleUnexpectedVariable, std::move(t));
}
Error Error::sample_incompatible_vtype() { return make(ErrorKind::SampleIncompatibleVtype); }
Error Error::variable_names(std::string t) { return make(ErrorKind::VariableNames, std::move(t)); }
Error Error::transformation_pass(std::string pass, std::string message) {
  return make(ErrorKind::TransformationPass, std::move(pass), std::move(message));
}
Error Error::analysis_pass(std::string pass, std::string message) {
  return make(ErrorKind::AnalysisPass, std::move(pass), std::move(message));
}
Error Error::if_else_pass(std::string t) { return make(ErrorKind::IfElsePass, std::move(t)); }
Error Error::meta_analysis_pass(std::string pass, std::string message) {
  return make(ErrorKind::MetaAnalysisPass, std::move(pass), std::move(message));
}
Error Error::transformation(std::string msg, RecordHandle record) {
  Error e = make(ErrorKind::Transformation, std::move(msg));
  e.rep_->record = std::move(record);
  return e;
}
Error Error::random_sampling(std::string t) {
  return make(ErrorKind::RandomSampling, std::move(t));
}
Error Error::invalid_tolerance(std::string t) {
  return make(ErrorKind::InvalidTolerance, std::move(t));
}
Error Error::infeasible(std::string location, std::string reason, RecordHandle record) {
  Error e = make(ErrorKind::Infeasible, std::move(location), std::move(reason));
  e.rep_->record = std::move(record);
  return e;
}
Error Error::with_cause(Error inner, CauseHandle cause) {
  Error e = make(ErrorKind::WithCause);
  e.rep_->inner = std::make_unique<Error>(std::move(inner));
  e.rep_->cause = std::move(cause);
  return e;
}

Error Error::interrupted() { return make(ErrorKind::Interrupted); }

// Reported as an UnsupportedOperation with fixed text.
Error Error::inverted_binary_not_addable() {
  return unsupported_operation(
      "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' "
      "operator.");
}

Error Error::degree_too_large(uint64_t degree) {
  return unsupported_operation("a term of degree " + std::to_string(degree) +
                               " is too large to store");
}

Error Error::variant_not_found() { return decoding("Matching variant not found"); }
// I/O failures are reported under the Compression kind.
Error Error::from_io(std::string io_message) { return compression(std::move(io_message)); }

// Joins each message.field pair of the path, then the description. A path of (Model, objective)
// with "bad" gives "failed to decode Protobuf message: Model.objective: bad". An empty path gives
// the prefix followed directly by the description.
Error Error::from_decode(std::span<const std::pair<std::string, std::string>> path,
                         std::string_view description) {
  std::string text = "failed to decode Protobuf message: ";
  for (const auto& [message, field] : path) {
    text += message;
    text += '.';
    text += field;
    text += ": ";
  }
  text += description;
  return decoding(std::move(text));
}

// Any value other than EmptyRange gets the non-finite text.
Error Error::from_uniform(UniformError error) {
  return random_sampling(error == UniformError::EmptyRange
                             ? "low > high (or equal if exclusive) in uniform distribution"
                             : "Non-finite range in uniform distribution");
}

// Unlike the accessors below, kind() reads rep_ without a null check, so it needs a live Error.
ErrorKind Error::kind() const noexcept { return rep_->kind; }
// These accessors fall back to the static empties when rep_ is null, as it is after a move.
const std::string& Error::text() const noexcept { return rep_ ? rep_->a : kEmpty; }
const std::string& Error::detail() const noexcept { return rep_ ? rep_->b : kEmpty; }
const RecordHandle& Error::record() const noexcept { return rep_ ? rep_->record : kNoRecord; }
const Error* Error::inner() const noexcept { return rep_ ? rep_->inner.get() : nullptr; }
const CauseHandle& Error::source() const noexcept { return rep_ ? rep_->cause : kNoCause; }

// Record shares the Text path, so the record never shows in the display form. Internal with "boom"
// gives "internal Orvela error: 'boom'". Infeasible gives "model is infeasible at loc: reason".
// Cause writes the inner display and " - caused by: ", then the cause's display only if a cause is
// set.
void Error::append_display(std::string& out) const {
  const KindInfo& k = info(rep_->kind);
  switch (k.shape) {
    case Shape::Unit:
      out += k.before;
      return;
    case Shape::Text:
    case Shape::Record:
      out += k.before;
      out += rep_->a;
      out += k.after;
      return;
    case Shape::PlainText:
    case Shape::Infeasible:
      out += k.before;
      out += rep_->a;
      out += k.middle;
      out += rep_->b;
      return;
    case Shape::Cause:
      rep_->inner->append_display(out);
      out += k.middle;
      if (rep_->cause) out += rep_->cause->display();
      return;
  }
}

// The Debug form starts with the variant name. VariableExists with "x" gives
// VariableExists(ErrString("x")). Transformation gives Transformation { msg: ErrString("m"),
// record: None }. Infeasible quotes both fields without the ErrString wrapper.
void Error::append_debug(std::string& out) const {
  const KindInfo& k = info(rep_->kind);
  out += k.name;
  switch (k.shape) {
    case Shape::Unit:
      return;
    case Shape::Text:
      out += '(';
      append_err_string(out, rep_->a);
      out += ')';
      return;
    case Shape::PlainText:
      out += '(';
      append_debug_quoted(out, rep_->a);
      out += ", ";
      append_err_string(out, rep_->b);
      out += ')';
      return;
    case Shape::Record:
      out += " { msg: ";
      append_err_string(out, rep_->a);
      out += ", record: ";
      append_record(out, rep_->record);
      out += " }";
      return;
    case Shape::Infeasible:
      out += " { location: ";
      append_debug_quoted(out, rep_->a);
      out += ", reason: ";
      append_debug_quoted(out, rep_->b);
      out += ", record: ";
      append_record(out, rep_->record);
      out += " }";
      return;
    case Shape::Cause:
      out += '(';
      // Recurses into the inner error, so a chain of causes nests its parentheses.
      rep_->inner->append_debug(out);
      out += ", ";
      if (rep_->cause) out += rep_->cause->debug();
      out += ')';
      return;
  }
}

// Like debug() below, this only wraps the append form into a fresh string. Both need a live rep_.
std::string Error::display() const {
  std::string out;
  append_display(out);
  return out;
}

std::string Error::debug() const {
  std::string out;
  append_debug(out);
  return out;
}

}  // namespace ov
