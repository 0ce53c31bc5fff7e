/*
 * Checks the Error type against one table of factory calls, each row giving the expected kind,
 * display text and debug text, and checks copies of each row. Payload-free kinds debug as their
 * bare name. Text payloads debug as ErrString with the text escaped, and pass errors put the pass
 * name first as a plain quoted string. Further tests pin the numbering of ErrorKind, the path
 * prefix of decode errors, the cause chain reached through source and inner, and early return
 * through OV_TRY.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

// One table row: the error, the kind it must report, and its exact display and debug texts.
struct Case {
  Error error;
  ErrorKind kind;
  std::string display;
  std::string debug;
};

// An empty record type, there only so that rows can carry a record pointer and the copy check can
// compare it.
struct RecordStub : ErasedRecord {};

struct CauseStub : ErrorCause {
  std::string text;
  explicit CauseStub(std::string t) : text(std::move(t)) {}
  std::string display() const override { return text; }
  // Its debug form wraps the text in Cause(...), so the WithCause rows show which text came from
  // the cause.
  std::string debug() const override { return "Cause(" + text + ")"; }
};

std::vector<Case> cases() {
  // One record, shared by every row that takes one.
  auto record = std::make_shared<RecordStub>();
  std::vector<Case> c;
  auto add = [&](Error e, ErrorKind k, std::string d, std::string g) {
    c.push_back({std::move(e), k, std::move(d), std::move(g)});
  };
  using K = ErrorKind;
  add(Error::different_environments(), K::DifferentEnvironments,
      "different environments encountered", "DifferentEnvironments");
  add(Error::variable_exists("x"), K::VariableExists, "variable exists: x",
      "VariableExists(ErrString(\"x\"))");
  add(Error::variable_not_existing("3"), K::VariableNotExisting, "variable does not exist: 3",
      "VariableNotExisting(ErrString(\"3\"))");
  add(Error::variable_name_invalid("1x", "must start"), K::VariableNameInvalid,
      "variable name '1x' invalid: must start",
      "VariableNameInvalid(\"1x\", ErrString(\"must start\"))");
  add(Error::constraint_name_invalid("t"), K::ConstraintNameInvalid, "constraint name invalid: t",
      "ConstraintNameInvalid(ErrString(\"t\"))");
  add(Error::invalid_bounds("t"), K::InvalidBounds, "invalid bounds: t",
      "InvalidBounds(ErrString(\"t\"))");
  add(Error::invalid_inversion("t"), K::InvalidInversion, "invalid inversion: t",
      "InvalidInversion(ErrString(\"t\"))");
  add(Error::compression("t"), K::Compression, "compression failed: t",
      "Compression(ErrString(\"t\"))");
  add(Error::decoding("t"), K::Decoding, "decoding failed: t", "Decoding(ErrString(\"t\"))");
  add(Error::formatter("t"), K::Formatter, "formatting failed: t", "Formatter(ErrString(\"t\"))");
  add(Error::unsupported_operation("t"), K::UnsupportedOperation, "unsupported operation: t",
      "UnsupportedOperation(ErrString(\"t\"))");
  // Unlike the other kinds, Internal puts its message in single quotes in the display text.
  add(Error::internal("t"), K::Internal, "internal Orvela error: 't'",
      "Internal(ErrString(\"t\"))");
  add(Error::dtype("t"), K::Dtype, "invalid data type: t", "Dtype(ErrString(\"t\"))");
  add(Error::computation("t"), K::Computation, "error during computation: t",
      "Computation(ErrString(\"t\"))");
  add(Error::no_constraint_for_key("c"), K::NoConstraintForKey, "no constraint for key: c",
      "NoConstraintForKey(ErrString(\"c\"))");
  add(Error::duplicate_constraint_name("c"), K::DuplicateConstraintName,
      "duplicate constraint name: c", "DuplicateConstraintName(ErrString(\"c\"))");
  add(Error::model_not_quadratic(), K::ModelNotQuadratic, "the model is not linear or quadratic",
      "ModelNotQuadratic");
  add(Error::model_not_unconstrained(), K::ModelNotUnconstrained, "the model is not unconstrained",
      "ModelNotUnconstrained");
  add(Error::model_sense_not_minimize(), K::ModelSenseNotMinimize,
      "the model's sense is not Minimize", "ModelSenseNotMinimize");
  add(Error::vtype("t"), K::Vtype, "unexpected Vtype: t", "Vtype(ErrString(\"t\"))");
  add(Error::translation("t"), K::Translation, "translation error: t",
      "Translation(ErrString(\"t\"))");
  add(Error::index_out_of_bounds("t"), K::IndexOutOfBounds, "index out of bounds: t",
      "IndexOutOfBounds(ErrString(\"t\"))");
  add(Error::evaluation("t"), K::Evaluation, "error in evaluation: t",
      "Evaluation(ErrString(\"t\"))");
  add(Error::sample_incorrect_length("t"), K::SampleIncorrectLength, "sample incorrect length: t",
      "SampleIncorrectLength(ErrString(\"t\"))");
  add(Error::sample_unexpected_variable("t"), K::SampleUnexpectedVariable,
      "sample contains unexpected variable: t", "SampleUnexpectedVariable(ErrString(\"t\"))");
  add(Error::sample_incompatible_vtype(), K::SampleIncompatibleVtype,
      "sample contains incompatible variable assignments", "SampleIncompatibleVtype");
  // VariableNames displays its message alone, with no prefix.
  add(Error::variable_names("just this"), K::VariableNames, "just this",
      "VariableNames(ErrString(\"just this\"))");
  add(Error::transformation_pass("p", "m"), K::TransformationPass,
      "error in Transformation pass 'p': m", "TransformationPass(\"p\", ErrString(\"m\"))");
  add(Error::analysis_pass("p", "m"), K::AnalysisPass, "error in Analysis pass 'p': m",
      "AnalysisPass(\"p\", ErrString(\"m\"))");
  add(Error::if_else_pass("t"), K::IfElsePass, "error in IfElse pass: t",
      "IfElsePass(ErrString(\"t\"))");
  add(Error::meta_analysis_pass("p", "m"), K::MetaAnalysisPass, "error in MetaAnalysis pass 'p': m",
      "MetaAnalysisPass(\"p\", ErrString(\"m\"))");
  add(Error::transformation("boom"), K::Transformation, "transformation error: boom",
      "Transformation { msg: ErrString(\"boom\"), record: None }");
  // The debug text only marks whether a record is attached, as None or Some(ErasedRecord(..)), and
  // shows nothing of its contents.
  add(Error::transformation("boom", record), K::Transformation, "transformation error: boom",
      "Transformation { msg: ErrString(\"boom\"), record: Some(ErasedRecord(..)) }");
  add(Error::random_sampling("t"), K::RandomSampling, "random sampling failed due to: t",
      "RandomSampling(ErrString(\"t\"))");
  add(Error::invalid_tolerance("tol must be in [0.0, 1.0)."), K::InvalidTolerance,
      "invalid tolerance: tol must be in [0.0, 1.0).",
      "InvalidTolerance(ErrString(\"tol must be in [0.0, 1.0).\"))");
  add(Error::infeasible("c1", "why", record), K::Infeasible, "model is infeasible at c1: why",
      "Infeasible { location: \"c1\", reason: \"why\", record: Some(ErasedRecord(..)) }");
  // A cause puts " - caused by: " and its own display text after the inner error's display. In the
  // debug form, its debug text follows the inner debug text.
  add(Error::with_cause(Error::variable_exists("x"), std::make_shared<CauseStub>("py")),
      K::WithCause, "variable exists: x - caused by: py",
      "WithCause(VariableExists(ErrString(\"x\")), Cause(py))");
  // An empty cause text still leaves the separator, so the display ends with a space.
  add(Error::with_cause(Error::internal("i"), std::make_shared<CauseStub>("")), K::WithCause,
      "internal Orvela error: 'i' - caused by: ", "WithCause(Internal(ErrString(\"i\")), Cause())");
  // Nested causes read from the innermost outward: the inner WithCause is displayed first, then
  // the outer cause.
  add(Error::with_cause(
          Error::with_cause(Error::decoding("d"), std::make_shared<CauseStub>("inner")),
          std::make_shared<CauseStub>("outer")),
      K::WithCause, "decoding failed: d - caused by: inner - caused by: outer",
      "WithCause(WithCause(Decoding(ErrString(\"d\")), Cause(inner)), Cause(outer))");
  // The display keeps the quote and the line break raw, and only the debug text escapes them.
  add(Error::variable_exists("a\"b\nc"), K::VariableExists, "variable exists: a\"b\nc",
      "VariableExists(ErrString(\"a\\\"b\\nc\"))");
  add(Error::interrupted(), K::Interrupted, "interrupted", "Interrupted");
  // Some helper factories map to an existing kind, each with a fixed message: degree_too_large to
  // UnsupportedOperation, variant_not_found to Decoding, from_io to Compression and from_uniform
  // to RandomSampling.
  add(Error::degree_too_large(4000000000), K::UnsupportedOperation,
      "unsupported operation: a term of degree 4000000000 is too large to store",
      "UnsupportedOperation(ErrString(\"a term of degree 4000000000 is too large to store\"))");
  add(Error::variant_not_found(), K::Decoding, "decoding failed: Matching variant not found",
      "Decoding(ErrString(\"Matching variant not found\"))");
  add(Error::from_io("No such file"), K::Compression, "compression failed: No such file",
      "Compression(ErrString(\"No such file\"))");
  add(Error::from_uniform(UniformError::EmptyRange), K::RandomSampling,
      "random sampling failed due to: low > high (or equal if exclusive) in uniform distribution",
      "RandomSampling(ErrString(\"low > high (or equal if exclusive) in uniform distribution\"))");
  add(Error::from_uniform(UniformError::NonFinite), K::RandomSampling,
      "random sampling failed due to: Non-finite range in uniform distribution",
      "RandomSampling(ErrString(\"Non-finite range in uniform distribution\"))");
  return c;
}

TEST(ErrorTest, DisplayAndDebugTexts) {
  for (const Case& c : cases()) {
    // Each row is traced by its display text, so a failing row names itself in the output.
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    const Error copy = c.error;  // copies keep every text and share record and cause
    EXPECT_EQ(copy.display(), c.display);
    EXPECT_EQ(copy.debug(), c.debug);
    EXPECT_EQ(copy.record(), c.error.record());
  }
}

TEST(ErrorTest, EveryKindHasItsName) {
  EXPECT_EQ(error_kind_name(ErrorKind::DifferentEnvironments), "DifferentEnvironments");
  EXPECT_EQ(error_kind_name(ErrorKind::Vtype), "Vtype");
  EXPECT_EQ(error_kind_name(ErrorKind::WithCause), "WithCause");
  // The enum values are pinned: WithCause is 35, and Interrupted is the last, one below
  // kErrorKindCount.
  EXPECT_EQ(static_cast<int>(ErrorKind::WithCause), 35);
  EXPECT_EQ(error_kind_name(ErrorKind::Interrupted), "Interrupted");
  EXPECT_EQ(static_cast<int>(ErrorKind::Interrupted), kErrorKindCount - 1);
}

TEST(ErrorTest, DecodeErrorPath) {
  // With an empty path, the message follows the fixed prefix directly.
  EXPECT_EQ(Error::from_decode({}, "buffer underflow").display(),
            "decoding failed: failed to decode Protobuf message: buffer underflow");
  const std::vector<std::pair<std::string, std::string>> path = {{"Inner", "a"}, {"Outer", "b"}};
  // Path entries are written as Type.field followed by ": ", in the order given, before the
  // message.
  EXPECT_EQ(Error::from_decode(path, "invalid wire type").display(),
            "decoding failed: failed to decode Protobuf message: Inner.a: Outer.b: invalid wire "
            "type");
}

// source hands out the cause object itself, the same pointer that was passed in, and inner gives
// the wrapped error. An error made without a cause has a null source.
TEST(ErrorTest, SourceIsTheCauseOfWithCauseOnly) {
  auto cause = std::make_shared<CauseStub>("c");
  const Error e = Error::with_cause(Error::internal("x"), cause);
  EXPECT_EQ(e.source().get(), cause.get());
  ASSERT_NE(e.inner(), nullptr);
  EXPECT_EQ(e.inner()->kind(), ErrorKind::Internal);
  EXPECT_EQ(Error::internal("x").source(), nullptr);
}

// Fails with a Computation error for odd n, else returns half of it.
Result<int> half(int n) {
  if (n % 2) return fail(Error::computation(std::to_string(n) + " is odd"));
  return n / 2;
}

// OV_TRY yields the value of a success and returns a failure from quarter at once. 8 gives 4 and
// then 2, while 6 gives 3 and then fails on halving 3.
Result<int> quarter(int n) { return half(OV_TRY(half(n))); }

TEST(ErrorTest, TryPropagates) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error().display(), "error during computation: 3 is odd");
}

}  // namespace
}  // namespace ov
