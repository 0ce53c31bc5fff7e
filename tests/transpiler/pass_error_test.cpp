// Pass errors: every text, cause chains and the conversion into the core error.
#include "transpiler/pass_error.hpp"

#include <gtest/gtest.h>

#include "transpiler/record.hpp"

namespace ov {
namespace {

// An error cause whose display() is exactly the given text and whose debug() wraps it in
// "Cause(...)", so chain texts show the stub's text verbatim and tests can compare the cause
// object by pointer.
struct CauseStub : ErrorCause {
  std::string text;
  explicit CauseStub(std::string t) : text(std::move(t)) {}
  std::string display() const override { return text; }
  std::string debug() const override { return "Cause(" + text + ")"; }
};

// Each factory's display text is pinned. query_failed tells an absent subject from an empty one:
// with std::nullopt no " for" clause is written, while with "" the text ends in "for ''".
TEST(PassErrorTest, TranspileErrorTexts) {
  const std::pair<TranspileError, std::string> cases[] = {
      {TranspileError::missing_analysis("orvela::specs"), "missing analysis pass 'orvela::specs'"},
      {TranspileError::mismatched_analysis_type("f64", "k"),
       "mismatched analysis pass type 'f64' for key 'k'"},
      {TranspileError::unsatisfied_requirement("p", "orvela::max-bias"),
       "pass 'p' requires 'orvela::max-bias' to be satisfied first"},
      {TranspileError::unregistered_backward("orvela::x"),
       "unregistered pass for backwards 'orvela::x'"},
      {TranspileError::artifact_type_mismatch("a", "b"),
       "artifact type mismatch: expected 'a', found 'b'"},
      {TranspileError::query_failed("must not be empty", std::nullopt),
       "query failed: must not be empty"},
      {TranspileError::nesting_too_deep(100), "pass steps nest deeper than 100 levels"},
      {TranspileError::query_failed("no exact entry match found", "abc"),
       "query failed: no exact entry match found for 'abc'"},
      {TranspileError::query_failed("r", ""), "query failed: r for ''"},
      {TranspileError::external(Error::internal("x")), "external: internal Orvela error: 'x'"},
      {TranspileError::infeasible("c1", "empty range"), "model is infeasible at c1: empty range"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(PassErrorTest, PassErrorTextsAndDebug) {
  // Built outside the table so that its source() can be inspected after the display and debug
  // checks.
  const PassError external = PassError::external(ErrorValue(Error::vtype("t")));
  const std::tuple<PassError, std::string, std::string> cases[] = {
      {PassError::analysis("a", "m"), "analysis 'a' failed: m",
       "Analysis { name: \"a\", msg: \"m\" }"},
      {PassError::transformation("t", "m\n"), "transformation 't' failed: m\n",
       "Transformation { name: \"t\", msg: \"m\\n\" }"},
      {PassError::backward("orvela::i", "m"), "backward 'orvela::i' failed: m",
       "Backward { id: \"orvela::i\", msg: \"m\" }"},
      {external, "external: unexpected Vtype: t", "External(Vtype(ErrString(\"t\")))"},
      {PassError::infeasible("l", "r"), "model is infeasible at l: r",
       "Infeasible { location: \"l\", reason: \"r\" }"},
  };
  for (const auto& [error, text, debug] : cases) {
    EXPECT_EQ(error.display(), text);
    EXPECT_EQ(error.debug(), debug);
  }
  // Only an external pass error exposes a source; analysis errors carry none, so source() gives
  // nullptr.
  EXPECT_EQ(PassError::analysis("a", "m").source(), nullptr);
  ASSERT_NE(external.source(), nullptr);
  // The source is the wrapped core error itself, so its kind is still Vtype.
  EXPECT_EQ(external.source()->core()->kind(), ErrorKind::Vtype);
}

TEST(PassErrorTest, ChainTextJoinsEveryCause) {
  // A pass error wrapped twice contributes each level's text; nothing removes repetitions.
  const ErrorValue inner(PassError::transformation("t", "b"));
  // Chain text is the value's own display followed by " - caused by: " and each cause's display.
  // Here that is "external: transformation 't' failed: b", then the separator, then the inner
  // display again.
  const ErrorValue outer(PassError::external(inner));
  EXPECT_EQ(inner.chain_text(), "transformation 't' failed: b");
  EXPECT_EQ(outer.chain_text(),
            "external: transformation 't' failed: b - caused by: transformation 't' failed: b");
  // A core WithCause error reports its cause as the next link.
  const ErrorValue with_cause(
      Error::with_cause(Error::internal("a"), std::make_shared<CauseStub>("b")));
  // The stub's text appears twice in the expected chain, so any change that merges or drops
  // repeated links fails here.
  EXPECT_EQ(with_cause.chain_text(), "internal Orvela error: 'a' - caused by: b - caused by: b");
  // With no cause, the chain text is only the display and has no separator.
  EXPECT_EQ(ErrorValue(Error::internal("a")).chain_text(), "internal Orvela error: 'a'");
}

TEST(PassErrorTest, ConversionWithoutExternalError) {
  // Plain conversion gives a Transformation-kind core error whose text is the transpile error's
  // display and whose record is null.
  Error e = TranspileError::unregistered_backward("orvela::x").into_error();
  EXPECT_EQ(e.kind(), ErrorKind::Transformation);
  EXPECT_EQ(e.text(), "unregistered pass for backwards 'orvela::x'");
  EXPECT_EQ(e.record(), nullptr);
  EXPECT_EQ(e.debug(),
            "Transformation { msg: ErrString(\"unregistered pass for backwards "
            "'orvela::x'\"), record: None }");

  // The record has two entries. Conversion with a record keeps the source error's kind,
  // Infeasible, rather than turning it into Transformation.
  TransformationRecord record{{PassEntry::analysis("a"), PassEntry::analysis("b")}};
  Error infeasible = TranspileError::infeasible("c1", "empty range").into_error_with_record(record);
  EXPECT_EQ(infeasible.kind(), ErrorKind::Infeasible);
  // Unlike the query error at the end of this test, the infeasible display gets no "transformation
  // error: " prefix.
  EXPECT_EQ(infeasible.display(), "model is infeasible at c1: empty range");
  ASSERT_NE(record_of(infeasible), nullptr);
  EXPECT_EQ(*record_of(infeasible), record);
  // The debug form does not print the record's contents, only a placeholder saying one is present.
  EXPECT_NE(infeasible.debug().find("record: Some(ErasedRecord(..))"), std::string::npos);

  Error query = TranspileError::query_failed("must not be empty", std::nullopt).into_error();
  EXPECT_EQ(query.display(), "transformation error: query failed: must not be empty");
}

TEST(PassErrorTest, ExternalConvertsToItsChainText) {
  // own text a, one cause b
  const ErrorValue a(PassError::external(ErrorValue(Error::internal("b"))));
  // Even an empty record is attached. record_of is non-null and its entry list is empty, so "no
  // record" and "empty record" stay distinct.
  Error e = TranspileError::external(a).into_error_with_record(TransformationRecord{});
  EXPECT_EQ(e.kind(), ErrorKind::Transformation);
  // The text is a's chain text: its display "external: internal Orvela error: 'b'", the separator,
  // then the cause's own display.
  EXPECT_EQ(e.text(),
            "external: internal Orvela error: 'b' - caused by: internal Orvela error: 'b'");
  ASSERT_NE(record_of(e), nullptr);
  EXPECT_TRUE(record_of(e)->entries.empty());

  // A converted core error keeps its text inside the new one: validation's double prefix.
  Error twice = TranspileError::external(
                    TranspileError::unsatisfied_requirement("p", "orvela::specs").into_error())
                    .into_error();
  // The inner conversion already yields "transformation error: ..."; wrapping that core error as
  // external and converting again adds a second prefix.
  EXPECT_EQ(twice.display(),
            "transformation error: transformation error: pass 'p' requires 'orvela::specs' to be "
            "satisfied first");
}

TEST(PassErrorTest, ExternalWithCauseKeepsTheCauseObject) {
  const auto cause = std::make_shared<CauseStub>("ValueError: boom");
  const Error core = Error::with_cause(Error::internal("ValueError: boom"), cause);
  // The cause-carrying core error is tried both directly and one pass-error layer down; both must
  // convert the same way.
  for (const ErrorValue& carried :
       {ErrorValue(core), ErrorValue(PassError::external(ErrorValue(core)))}) {
    TransformationRecord record{{PassEntry::analysis("a")}};
    Error e = TranspileError::external(carried).into_error_with_record(record);
    // A WithCause error in the chain is lifted outward. The result is a WithCause whose source is
    // the very same cause object (pointer identity) and whose inner error is a Transformation
    // holding the carried chain text.
    ASSERT_EQ(e.kind(), ErrorKind::WithCause);
    EXPECT_EQ(e.source().get(), cause.get());
    ASSERT_NE(e.inner(), nullptr);
    EXPECT_EQ(e.inner()->kind(), ErrorKind::Transformation);
    EXPECT_EQ(e.inner()->text(), carried.chain_text());
    // The record is found beneath the WithCause layer.
    ASSERT_NE(record_of(e), nullptr);
    EXPECT_EQ(*record_of(e), record);
  }
  // Only the first core error of the chain counts.
  const ErrorValue plain_first(PassError::external(ErrorValue(Error::internal("x"))));
  // The first core error of this chain is a plain internal error, so no WithCause layer is built
  // and the kind is Transformation.
  EXPECT_EQ(TranspileError::external(plain_first).into_error().kind(), ErrorKind::Transformation);
}

TEST(PassErrorTest, InterruptionConvertsToItself) {
  // Ctrl-C seen by the hook, and a Python KeyboardInterrupt held as the cause, at any depth of
  // pass errors: the run stops with the interruption, not a transformation error around it.
  const auto cause = std::make_shared<const CauseStub>("KeyboardInterrupt");
  const Error plain = Error::interrupted();
  const Error held = Error::with_cause(Error::interrupted(), cause);
  for (const Error& e : {plain, held}) {
    // A direct interruption passes through unchanged, with the same kind and the same source
    // pointer.
    const Error direct = TranspileError::external(e).into_error();
    EXPECT_EQ(direct.kind(), e.kind());
    EXPECT_EQ(direct.source(), e.source());
    // The interruption is also found beneath a pass-error layer, even when a record is supplied,
    // and it still decides the resulting kind.
    const Error nested = TranspileError::external(PassError::external(ErrorValue(e)))
                             .into_error_with_record(TransformationRecord{});
    EXPECT_EQ(nested.kind(), e.kind());
    // Where a wrapper layer exists the inner kind is checked, otherwise the error's own kind;
    // either way it must be Interrupted.
    EXPECT_EQ(nested.inner() != nullptr ? nested.inner()->kind() : nested.kind(),
              ErrorKind::Interrupted);
  }
}

}  // namespace
}  // namespace ov
