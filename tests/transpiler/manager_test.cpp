// The pass manager: validation against available ids, execution, records of failed runs.
#include "transpiler/manager.hpp"

#include <gtest/gtest.h>

#include "../base/interrupt_scope.hpp"
#include "fake_passes.hpp"
#include "transpiler/if_else.hpp"

namespace ov {
namespace {

using namespace testing;

// Each call validates against a fresh, empty `KeySet`, so only ids left by earlier steps in
// `steps` count. The result is "ok" or the error's display text.
std::string validation_text(const std::vector<PassStep>& steps) {
  KeySet available;
  auto checked = PassManager::validate(steps, available);
  return checked ? "ok" : std::move(checked).error().into_error().display();
}

// At the top level, a requirement failure carries "transformation error: " twice.
TEST(ManagerValidateTest, RequirementsAgainstWhatEarlierStepsLeave) {
  const std::string specs = "orvela::specs";
  EXPECT_EQ(validation_text({}), "ok");
  // Nothing before le-to-eq provides the id it requires, so validation fails at its first step.
  EXPECT_EQ(validation_text({transformation("le-to-eq", {"orvela::min-value-for-constraint"})}),
            "transformation error: transformation error: pass 'le-to-eq' requires "
            "'orvela::min-value-for-constraint' to be satisfied first");
  const auto analyse = analysis("specs", specs);
  const auto invalidate = transformation("change-sense", {}, {specs});
  const auto needs = transformation("needs", {specs});
  // change-sense invalidates orvela::specs after the analysis, so needs fails. Running the
  // analysis again, as in the next check, restores the id.
  EXPECT_EQ(validation_text({analyse, invalidate, needs}),
            "transformation error: transformation error: pass 'needs' requires 'orvela::specs' "
            "to be satisfied first");
  EXPECT_EQ(validation_text({analyse, invalidate, analyse, needs}), "ok");
  // A meta-analysis's id is available without any check of its own.
  EXPECT_EQ(validation_text({meta_analysis("m", "orvela::m"), transformation("t", {"orvela::m"})}),
            "ok");
  // A pipeline validates in line against the same set; its failure passes unchanged.
  EXPECT_EQ(validation_text({pipeline("p", {analyse}), needs}), "ok");
  // A failure inside a pipeline keeps the same two prefixes as at the top level. Compare if-else
  // branches, each of which adds one more.
  EXPECT_EQ(validation_text({pipeline("p", {needs})}),
            "transformation error: transformation error: pass 'needs' requires 'orvela::specs' "
            "to be satisfied first");
  // A composite: checked, then invalidates, then provides.
  EXPECT_EQ(validation_text({analyse, composite("c", specs, {specs}, {specs}), needs}), "ok");
  // With nothing before it, the composite's requirement fails under its name 'c'.
  EXPECT_EQ(validation_text({composite("c", "orvela::c", {specs})}),
            "transformation error: transformation error: pass 'c' requires 'orvela::specs' to be "
            "satisfied first");
}

// After a control flow, only ids that every branch leaves are available, and an id invalidated by
// any branch is gone.
TEST(ManagerValidateTest, ControlFlowKeepsWhatEveryBranchLeaves) {
  const auto max_bias = analysis("max-bias", "orvela::max-bias");
  const auto needs = transformation("needs", {"orvela::max-bias"});
  // Provided by one branch only: not available afterwards, though the pass lists it.
  const auto one = if_else({max_bias}, {transformation("t")});
  // The pass's own `provides` still lists orvela::max-bias, although only one branch provides it.
  EXPECT_EQ(one->provides().size(), 1u);
  EXPECT_NE(validation_text({one, needs}), "ok");
  EXPECT_EQ(validation_text({if_else({max_bias}, {max_bias}), needs}), "ok");
  // Invalidated by one branch: gone afterwards.
  const auto drop = transformation("drop", {}, {"orvela::max-bias"});
  // drop in the otherwise-branch removes orvela::max-bias even though the then-branch is empty.
  EXPECT_NE(validation_text({max_bias, if_else({}, {drop}), needs}), "ok");
  // Each enclosing branch level converts a failure once more.
  EXPECT_EQ(validation_text({if_else({needs}, {})}),
            "transformation error: transformation error: transformation error: pass 'needs' "
            "requires 'orvela::max-bias' to be satisfied first");
  // Two if-else levels give four prefixes: two at the top level plus one per branch level.
  EXPECT_EQ(validation_text({if_else({}, {if_else({needs}, {})})}),
            "transformation error: transformation error: transformation error: transformation "
            "error: pass 'needs' requires 'orvela::max-bias' to be satisfied first");

  // Without branches (Python-defined control flow) its own declarations count.
  auto flow = std::make_shared<FakeControlFlow>();
  // This flow has no branches, so its own lists are used: it requires orvela::r and provides
  // orvela::max-bias.
  flow->name_ = "flow";
  flow->requires_ = {"orvela::r"};
  flow->provides_ = {"orvela::max-bias"};
  EXPECT_EQ(validation_text({flow}),
            "transformation error: transformation error: pass 'flow' requires 'orvela::r' to be "
            "satisfied first");
  // The analysis supplies orvela::r, and the flow's declared orvela::max-bias then satisfies
  // needs.
  EXPECT_EQ(validation_text({analysis("r", "orvela::r"), flow, needs}), "ok");
}

// Google Test builds a new fixture for each test, so every test starts with a fresh model, context
// and log.
struct RunFixture : ::testing::Test {
  Model model = Model::with_new_environment(std::nullopt);
  PassContext context;
  RunLog log = std::make_shared<std::vector<std::string>>();

  // The failing transformation logs its name, since `run` logs before calling `body`, and then
  // returns an external transformation error.
  std::shared_ptr<FakeTransformation> failing(std::string name) {
    auto t = transformation(std::move(name), {}, {}, log);
    t->body = [](Model&, const PassContext&) -> PassResult<ErasedArtifact> {
      return fail(TranspileError::external(PassError::transformation("f", "broken")));
    };
    return t;
  }
};

// An empty step list succeeds with an empty record.
TEST_F(RunFixture, RecordsEveryKind) {
  auto ran = PassManager::run_steps(model, {}, context);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(ran->entries.empty());

  auto flow = std::make_shared<FakeControlFlow>();
  flow->name_ = "flow";
  flow->log = log;
  // The plan holds one analysis. The log shows it running right after "flow" and before the
  // composite.
  flow->body = [this](const Model&, const PassContext&) -> PassResult<ControlFlowPlan> {
    return ControlFlowPlan{"plan", {analysis("inside", "orvela::inside", {}, log)}};
  };
  const std::vector<PassStep> steps{
      transformation("t", {}, {}, log),         analysis("a", "orvela::a", {}, log),
      meta_analysis("m", "orvela::m", log),     flow,
      composite("c", "orvela::c", {}, {}, log), pipeline("p", {transformation("pt", {}, {}, log)}),
  };
  ran = PassManager::run_steps(model, steps, context);
  ASSERT_TRUE(ran);
  // The pipeline's inner step runs in place, after the composite.
  EXPECT_EQ(*log, (Ids{"t", "a", "m", "flow", "inside", "c", "pt"}));
  // There is one entry per step. The control-flow entry carries the plan name and the plan's own
  // record, and the composite entry carries its fixed id and payload {1, 2}.
  const TransformationRecord expected{{
      PassEntry::transform("orvela::t", "t", {"orvela::t", {}}),
      PassEntry::analysis("a"),
      PassEntry::meta_analysis("m"),
      PassEntry::control_flow("flow", "plan",
                              TransformationRecord{{PassEntry::analysis("inside")}}),
      PassEntry::composite("orvela::composite", "c", {"orvela::composite", {1, 2}}),
      PassEntry::pipeline("p", TransformationRecord{{PassEntry::transform("orvela::pt", "pt",
                                                                          {"orvela::pt", {}})}}),
  }};
  EXPECT_EQ(*ran, expected);
  // Ids provided during the run stay in the context afterwards, including the one provided inside
  // the plan.
  EXPECT_TRUE(context.contains("orvela::a"));
  EXPECT_TRUE(context.contains("orvela::c"));
  EXPECT_TRUE(context.contains("orvela::inside"));
}

// "three" fails, so the record holds only the entries for "one" and "two", and "four" never runs.
TEST_F(RunFixture, FailuresKeepTheRecordSoFar) {
  auto at_third = PassManager::run_steps(
      model,
      std::vector<PassStep>{transformation("one"), analysis("two", "orvela::two"), failing("three"),
                            transformation("four")},
      context);
  ASSERT_FALSE(at_third);
  EXPECT_EQ(at_third.error().record.entries.size(), 2u);
  EXPECT_EQ(at_third.error().error.display(), "external: transformation 'f' failed: broken");

  // Inside a pipeline: the pipeline's entry holds its finished steps.
  auto in_pipeline = PassManager::run_steps(
      model,
      std::vector<PassStep>{
          transformation("one"),
          pipeline("p", {analysis("a", "orvela::a"), failing("x"), transformation("never")})},
      context);
  ASSERT_FALSE(in_pipeline);
  // The pipeline's entry holds only "a", the step that finished before "x" failed.
  const TransformationRecord expected{{
      PassEntry::transform("orvela::one", "one", {"orvela::one", {}}),
      PassEntry::pipeline("p", TransformationRecord{{PassEntry::analysis("a")}}),
  }};
  EXPECT_EQ(in_pipeline.error().record, expected);

  // A failing condition leaves no entry; a failure inside the branch leaves one.
  auto broken = if_else({}, {}, "broken", fail(Error::internal("cond")));
  // The condition fails before any branch is chosen, so the record holds only the entry for "one".
  auto no_entry =
      PassManager::run_steps(model, std::vector<PassStep>{transformation("one"), broken}, context);
  ASSERT_FALSE(no_entry);
  EXPECT_EQ(no_entry.error().record.entries.size(), 1u);
  EXPECT_EQ(no_entry.error().error.display(), "external: internal Orvela error: 'cond'");

  auto in_branch = PassManager::run_steps(
      model, std::vector<PassStep>{if_else({analysis("a", "orvela::a"), failing("x")}, {})},
      context);
  ASSERT_FALSE(in_branch);
  // The if-else's entry holds the chosen plan's name and the steps of that plan that finished.
  const TransformationRecord branch{
      {PassEntry::control_flow("ie", "ie-then", TransformationRecord{{PassEntry::analysis("a")}})}};
  EXPECT_EQ(in_branch.error().record, branch);
}

TEST_F(RunFixture, ContextFlowsBetweenSteps) {
  // An analysis writes through the context; its snapshot does not show the write.
  auto writer = analysis("w", "orvela::w");
  bool snapshot_saw = true;
  // The snapshot is taken before this analysis runs, so the write through `ctx` does not show in
  // it.
  writer->body = [&](const Model&, const PassContext& snapshot, PassContext& ctx) -> PassStatus {
    ctx.insert_value<double>("orvela::w", 4.0);
    snapshot_saw = snapshot.contains("orvela::w");
    return {};
  };
  double seen = 0.0;
  auto reader = transformation("r", {}, {"orvela::w"});
  reader->body = [&](Model&, const PassContext& ctx) -> PassResult<ErasedArtifact> {
    // `OV_TRY` makes the lambda return the error when the lookup fails, which is what the
    // "missing" run relies on.
    seen = *OV_TRY(ctx.get<double>("orvela::w", "r"));
    return ErasedArtifact{};
  };
  ASSERT_TRUE(PassManager::run_steps(model, std::vector<PassStep>{writer, reader}, context));
  EXPECT_FALSE(snapshot_saw);
  EXPECT_EQ(seen, 4.0);
  // The reader invalidates orvela::w, so the id is gone once the run finishes.
  EXPECT_FALSE(context.contains("orvela::w"));  // invalidated by the reader

  // Requirements are not checked while running: a missing result fails in the pass itself.
  auto missing = PassManager::run_steps(model, std::vector<PassStep>{reader}, context);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error.display(), "missing analysis pass 'orvela::w'");
}

// The meta-analysis sees its list from its own position onward. Here those steps are itself, c and
// d, so `seen` holds their kinds as 2, 1 and 5, and a and b are not included.
TEST_F(RunFixture, MetaAnalysisSeesTheRestOfItsList) {
  auto meta = meta_analysis("m", "orvela::m");
  std::vector<std::string> seen;
  meta->body = [&](std::span<const PassStep> steps, PassContext&) -> PassStatus {
    for (const PassStep& s : steps) seen.push_back(std::to_string(static_cast<int>(s.kind())));
    EXPECT_EQ(std::get<MetaAnalysisPassPtr>(steps[0].pass).get(), meta.get());
    return {};
  };
  ASSERT_TRUE(
      PassManager::run_steps(model,
                             std::vector<PassStep>{transformation("a"), transformation("b"), meta,
                                                   analysis("c", "orvela::c"), pipeline("d", {})},
                             context));
  EXPECT_EQ(seen, (Ids{"2", "1", "5"}));
}

// The hook is asked before a, before p and before b, which is three times. The interruption leaves
// a logged, leaves an entry for p with an empty record, and stops b from running.
TEST_F(RunFixture, InterruptionStopsBetweenSteps) {
  const std::vector<PassStep> steps{transformation("a", {}, {}, log),
                                    pipeline("p", {transformation("b", {}, {}, log)})};
  // The hook is asked before every step, nested ones included.
  InterruptAfter stop(3);
  auto ran = PassManager::run_steps(model, steps, context);
  ASSERT_FALSE(ran);
  EXPECT_EQ(*log, Ids{"a"});
  EXPECT_EQ(std::move(ran.error().error).into_error().kind(), ErrorKind::Interrupted);
  // The record has two entries: one for a and one for the pipeline p.
  ASSERT_EQ(ran.error().record.entries.size(), 2u);
  EXPECT_TRUE(ran.error().record.entries[1].record.entries.empty());
}

}  // namespace
}  // namespace ov
