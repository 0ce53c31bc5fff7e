// The registered backward mappings, and a whole run of the unconstrained-binary pipeline mapped
// back through its encoded record.
#include "transform/backward_passes.hpp"

#include <gtest/gtest.h>

#include "../base/interrupt_scope.hpp"
#include "model_fixture.hpp"
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"
#include "transform/analysis/check_specs/check_specs_analysis.hpp"
#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"
#include "transform/artifact.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/record_message.hpp"

namespace ov {
namespace {

// Registers the built-in mappings once for the suite. The callback given for Python-adapter
// entries appends the artifact's byte size to the solution's counts, so the order in which entries
// are visited can be read back.
struct BackwardPassesTest : ::testing::Test {
  static void SetUpTestSuite() {
    register_backward_passes([](const ErasedArtifact& a, Solution s) -> PassResult<Solution> {
      s.counts.push_back(a.data.size());
      return s;
    });
  }
};

// A binary-spin artifact that maps spin s to binary column x_s, encoded and tagged with the pass
// id.
ErasedArtifact binary_spin_artifact() {
  BinarySpinArtifact artifact;
  artifact.old_vtype = Vtype::Spin;
  artifact.new_vtype = Vtype::Binary;
  artifact.map.insert({"s", "x_s"});
  return {"orvela::binary-spin", artifact.encode().value()};
}

TEST_F(BackwardPassesTest, WalkThroughBuiltInEntries) {
  // change-sense (changed), then binary-spin: the objective values become raw energies first,
  // so change-sense only flips the sense.
  const TransformationRecord record{{
      PassEntry::transform("orvela::change-sense", "change-sense",
                           {"orvela::change-sense", ChangeSenseArtifact{true}.encode().value()}),
      PassEntry::transform("orvela::binary-spin", "binary-spin", binary_spin_artifact()),
  }};
  Solution solution;
  // x_s = 1 maps back to s = −1 and x_s = 0 to s = 1, as the spin column checked below shows.
  solution.add_binary_column("x_s", std::vector<double>{1, 0}, std::nullopt).value();
  solution.counts = {1, 1};
  solution.obj_values = std::vector<double>{5, -1};
  // Entries are walked last to first, so binary-spin's mapping runs before change-sense's.
  const Solution back = record.backward(std::move(solution)).value();
  EXPECT_EQ(back.samples.at("s"), SampleColumn(ColumnKind::Spin, {-1, 1}));
  // The objective values carry over unchanged as raw energies, and obj_values is cleared.
  // Change-sense with `true` only restores Maximize.
  EXPECT_EQ(back.raw_energies, (std::vector<double>{5, -1}));
  EXPECT_FALSE(back.obj_values);
  EXPECT_EQ(back.sense, Sense::Max);

  // Entries without a mapping hand the solution back as it came.
  for (const char* id : {"orvela::equality-constraints-to-quadratic-penalty",
                         "orvela::ge-to-le-constraints", "orvela::reduce-inverted-binary"}) {
    Solution plain;
    plain.counts = {3};
    // Each id gets an empty artifact under its own tag, and counts stay {3}.
    auto same =
        TransformationRecord{{PassEntry::transform(id, "p", {id, {}})}}.backward(std::move(plain));
    ASSERT_TRUE(same) << id;
    EXPECT_EQ(same->counts, (std::vector<uint64_t>{3}));
  }
}

TEST_F(BackwardPassesTest, TagsAndDecodingFailures) {
  // Builds a one-entry record, maps an empty solution back, and returns "ok" or the error text.
  const auto error = [](std::string id, ErasedArtifact artifact) {
    auto back =
        TransformationRecord{{PassEntry::transform(std::move(id), "p", std::move(artifact))}}
            .backward(Solution{});
    return back ? std::string("ok") : back.error().display();
  };
  ErasedArtifact wrong = binary_spin_artifact();
  // The bytes form a valid binary-spin artifact; only the tag differs.
  wrong.type_tag = "orvela::change-sense";
  EXPECT_EQ(error("orvela::binary-spin", wrong),
            "artifact type mismatch: expected 'orvela::binary-spin', found 'orvela::change-sense'");
  // le-to-eq's artifacts carry the equality-penalty id; its own id is refused.
  const Bytes slacks = LeToEqConstraintsArtifact{{"slack_c"}}.encode().value();
  EXPECT_EQ(error("orvela::le-to-eq-constraints",
                  {"orvela::equality-constraints-to-quadratic-penalty", slacks}),
            "ok");
  EXPECT_EQ(error("orvela::le-to-eq-constraints", {"orvela::le-to-eq-constraints", slacks}),
            "artifact type mismatch: expected 'orvela::equality-constraints-to-quadratic-penalty', "
            "found 'orvela::le-to-eq-constraints'");
  EXPECT_EQ(error("orvela::reduce-inverted-binary", {"orvela::x", {}}),
            "artifact type mismatch: expected 'orvela::reduce-inverted-binary', found 'orvela::x'");
  // A sealed message whose content the binary-spin decoder rejects. The decoding error reaches the
  // caller with the "external: " prefix.
  const Bytes corrupt = seal_artifact(Bytes{0x1A, 0x01, 'X'}).value();
  EXPECT_EQ(error("orvela::binary-spin", {"orvela::binary-spin", corrupt}),
            "external: decoding failed: Matching variant not found");
  // The Python layer's mapping under both adapter ids.
  Solution counted;
  // Both adapter ids reach the registered callback. The walk runs last to first, so the
  // composite's 1-byte artifact is counted before the transform's 2-byte one, giving {1, 2}.
  auto python = TransformationRecord{
      {
          PassEntry::transform("orvela::PyTransformationPassAdapter", "mine", {"t", {1, 2}}),
          PassEntry::composite("orvela::PyCompositePassAdapter", "both", {"t", {1}}),
      }}.backward(std::move(counted));
  ASSERT_TRUE(python);
  EXPECT_EQ(python->counts, (std::vector<uint64_t>{1, 2}));
}

// The "constrained-to-unconstrained" pipeline as the manager's one step.
std::vector<PassStep> unconstrained_steps() {
  // The pipeline's first analysis admits binary, spin and integer variables, and constraints of
  // degree at most 1.
  ModelSpecs required;
  required.vtypes.emplace();
  for (const Vtype v : {Vtype::Binary, Vtype::Spin, Vtype::Integer}) required.vtypes->insert(v);
  required.max_constraint_degree = 1;
  // Eleven steps are nested in one pipeline, so the outer record has one entry whose own record
  // holds eleven. Specs is placed after change-sense, and the min-value and max-bias analyses come
  // before the passes that follow them.
  return {std::make_shared<PassPipeline>(PassPipeline{
      "constrained-to-unconstrained",
      {std::make_shared<CheckModelSpecsAnalysis>(required),
       std::make_shared<CheckInfeasibleConstraintsAnalysis>(),
       std::make_shared<BinarySpinPass>(Vtype::Binary, "b"),
       std::make_shared<ChangeSensePass>(Sense::Min), std::make_shared<SpecsAnalysis>(),
       std::make_shared<GeToLeConstraintsPass>(), std::make_shared<MinValueForConstraintAnalysis>(),
       std::make_shared<LeToEqConstraintsPass>(), std::make_shared<IntegerToBinaryPass>(),
       std::make_shared<MaxBiasAnalysis>(),
       std::make_shared<EqualityConstraintsToQuadraticPenaltyPass>(10.0)}})};
}

// The "constrained-to-unconstrained" steps on a small model: spins, an integer, a >= and a <=
// constraint and a maximising objective.
TEST_F(BackwardPassesTest, UnconstrainedBinaryRoadAndBack) {
  testing::ModelFixture f;
  const VarRef s = f.var("s", Vtype::Spin);
  const VarRef i = f.integer("i", 0, 3);
  const VarRef b = f.var("b", Vtype::Binary);
  f.model.objective = f.expr().lin(s, 1).lin(i, 2).lin(b, -1);
  f.model.sense = Sense::Max;
  // One >= and one <= constraint, so that both the ge-to-le and le-to-eq passes have work to do.
  f.constrain("ge", f.expr().lin(i, 1).lin(b, 1), Comparator::Ge, 1);
  f.constrain("le", f.expr().lin(i, 1).lin(s, 1), Comparator::Le, 3);
  const std::vector<PassStep> steps = unconstrained_steps();
  KeySet available;
  // The steps are validated starting from an empty key set.
  ASSERT_TRUE(PassManager::validate(steps, available));
  // Runs on a deep copy, so f.model keeps its original variables and constraints.
  Model model = f.model.deep_clone();
  PassContext context;
  auto record = PassManager::run_steps(model, steps, context);
  ASSERT_TRUE(record) << record.error().error.display();
  EXPECT_TRUE(model.constraints.empty());
  EXPECT_EQ(model.sense, Sense::Min);
  for (const VarRef& v : Environment::variables(model.environment)) {
    EXPECT_EQ(v.vtype().value(), Vtype::Binary) << v.name().value();
  }
  EXPECT_TRUE(context.contains("orvela::max-bias"));
  EXPECT_TRUE(context.contains("orvela::specs"));  // computed after change-sense dropped it
  ASSERT_EQ(record->entries.size(), 1u);
  ASSERT_EQ(record->entries[0].record.entries.size(), 11u);

  // Through bytes and back.
  const TransformationRecord decoded =
      decode_transformation_record(
          encode_transformation_record(*record, true, std::nullopt).value())
          .value();
  // The record survives encoding and decoding unchanged, and the decoded copy is the one mapped
  // back below.
  EXPECT_EQ(decoded, *record);

  // A sample of the rewritten model: i = 3 (weights 1, 2), b = 0, s = −1 (b_s = 1), slack = 2.
  Solution solution;
  for (const VarRef& v : Environment::variables(model.environment)) {
    const std::string name = v.name().value();
    double value = 0;
    // i's bits i_b0 and i_b1 carry weights 1 and 2, so setting both gives i = 3. b_s = 1 gives s =
    // −1, and every other column, b included, stays 0.
    if (name == "i_b0" || name == "i_b1" || name == "b_s") value = 1;
    if (name == "slack_le_b0" || name == "slack_ge_b0") value = 1;
    solution.add_binary_column(name, std::vector<double>{value}, std::nullopt).value();
  }
  solution.counts = {1};
  // Evaluation fills in the energies that the mapped-back solution reports as raw_energies.
  solution = model.evaluate(std::move(solution)).value();
  const Solution back = decoded.backward(std::move(solution)).value();
  std::vector<std::string> names = back.variable_names();
  std::sort(names.begin(), names.end());
  // Only the original names remain; the bit, spin-replacement and slack columns do not survive the
  // mapping back.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "i", "s"}));
  EXPECT_EQ(back.samples.at("i")[0], 3.0);
  EXPECT_EQ(back.samples.at("s")[0], -1.0);
  // The sense returns to the original Maximize through change-sense's artifact.
  EXPECT_EQ(back.sense, Sense::Max);
  ASSERT_TRUE(back.raw_energies);
  EXPECT_FALSE(back.obj_values);
}

// A record of hundreds of spins, integers and rows, mapped back with a stop at each poll in
// turn: every step polls (the reading of its artifact, its walks over the columns, the merge of
// samples), every stop is the interruption, and the run let through maps as one without a hook.
TEST_F(BackwardPassesTest, ManyColumnsStopAtEveryPoll) {
  testing::ModelFixture f;
  auto objective = f.expr();
  std::vector<VarRef> integers;
  // 900 integers in [0, 10] and 900 spins with small coefficients, so each step has many columns
  // to walk.
  for (int i = 0; i < 900; ++i) {
    integers.push_back(f.integer("x" + std::to_string(i), 0, 10));
    objective.lin(integers.back(), i % 7 + 1);
    objective.lin(f.var("s" + std::to_string(i), Vtype::Spin), i % 3 - 1);
  }
  f.model.objective = objective;
  f.model.sense = Sense::Max;
  // 300 rows pair integer k with integer k + 300. They alternate between <= and >=, with right
  // sides from 5 to 8.
  for (int k = 0; k < 300; ++k) {
    f.constrain("c" + std::to_string(k), f.expr().lin(integers[k], 1).lin(integers[k + 300], 2),
                k % 2 == 0 ? Comparator::Le : Comparator::Ge, 5 + k % 4);
  }
  Model model = f.model.deep_clone();
  PassContext context;
  const TransformationRecord record =
      PassManager::run_steps(model, unconstrained_steps(), context).value();
  Solution solution;
  int column = 0;
  for (const VarRef& v : Environment::variables(model.environment)) {
    std::vector<double> values(16);
    // A 0/1 pattern that varies with both row and column, so the mapped values differ across rows.
    for (int r = 0; r < 16; ++r) values[r] = (r * 7 + column) % 5 < 2;
    solution.add_binary_column(v.name().value(), values, std::nullopt).value();
    ++column;
  }
  solution.counts.assign(16, 1);
  // Renders the mapped samples and counts as one string, so a full run and an interrupted one
  // compare directly. Failures are passed out as an Error.
  const auto map_back = [&]() -> Result<std::string> {
    auto back = record.backward(solution.clone());
    if (!back) return std::unexpected(std::move(back).error().into_error());
    std::string text;
    for (const auto& [name, values] : back->samples) {
      text += name;
      for (const double v : values.values()) text += " " + std::to_string(v);
    }
    for (const uint64_t count : back->counts) text += " " + std::to_string(count);
    return text;
  };
  // The uninterrupted result, which every run that is let through must match.
  const std::string expected = map_back().value();
  const auto [got, polls] = testing::stop_at_every_poll(map_back);
  EXPECT_EQ(*got, expected);
  // At least ten polls are met, so the stops fall at ten or more distinct points.
  EXPECT_GE(polls, 10);
}

}  // namespace
}  // namespace ov
