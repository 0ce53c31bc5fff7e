// Binary-spin: names, rewritten models, artifacts and the mapping back.
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"

#include <gtest/gtest.h>

#include "../../../base/interrupt_scope.hpp"
#include "../../model_fixture.hpp"
#include "core/utils/sqids.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

using testing::ModelFixture;
using testing::names;
using testing::text;

// With the target Binary and no prefix, each spin v becomes a binary named "x_" plus its name,
// through v = 1 − 2x_v. Variables that are already binary are left as they are, and so is the
// inverted twin ~b. The objective's s term gives 1 − 2x_s, which together with the product expands
// to −6 x_s and an offset of 3.
TEST(BinarySpinTest, SpinsBecomeBinaries) {
  ModelFixture f;
  const VarRef s = f.var("s", Vtype::Spin);
  const VarRef b = f.var("b", Vtype::Binary);
  const VarRef t = f.var("t", Vtype::Spin);
  const VarRef nb = b.invert().value();
  f.model.objective = f.expr().lin(s, 1).quad(s, t, 2).lin(b, 1).lin(nb, 1);
  f.constrain("c", f.expr().lin(s, 1).lin(t, -1), Comparator::Le, 0);
  const BinarySpinArtifact artifact =
      BinarySpinPass(Vtype::Binary, std::nullopt).apply(f.model).value();
  // s·t with s = 1 − 2x_s and t = 1 − 2x_t: 8 x_s x_t − 4 x_s − 4 x_t + 2.
  EXPECT_EQ(text(f.model.objective), "8 x_s x_t + b + ~b - 6 x_s - 4 x_t + 3");
  // s − t ≤ 0 becomes (1 − 2x_s) − (1 − 2x_t) ≤ 0, and the constant 1s cancel.
  EXPECT_EQ(text(f.constraint("c")), "-2 x_s + 2 x_t <= 0");
  // The replaced spins leave the environment, and their binaries are added after the variables
  // that stay.
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"b", "~b", "x_s", "x_t"}));
  EXPECT_EQ(artifact.old_vtype, Vtype::Spin);
  EXPECT_EQ(artifact.new_vtype, Vtype::Binary);
  // The map holds only the replaced variables, so b and ~b have no entry in it.
  ASSERT_EQ(artifact.map.size(), 2u);
  EXPECT_EQ(artifact.map.at("s"), "x_s");
  EXPECT_EQ(artifact.map.at("t"), "x_t");
}

// A pass manager's run writes the artifact from the lists of names, without the map: the same
// bytes and the same artifact, a fallback name and a name beyond a string's inline room among them.
TEST(BinarySpinTest, ReplacementsWriteTheArtifactsBytes) {
  ModelFixture f;
  f.var("a", Vtype::Binary);
  f.var("s_a", Vtype::Spin);
  f.var("b", Vtype::Spin);
  f.var("a_rather_long_binary_name", Vtype::Binary);
  // The second run works on its own copy, not on the model that replace() is about to rewrite, so
  // both start from the same variables.
  Model copy = f.model.deep_clone();
  const BinarySpinPass pass(Vtype::Spin, std::nullopt);
  // replace() rewrites the model but keeps only the lists of old and new names. artifact() and
  // encode() must rebuild from those lists exactly what apply() returns.
  const BinarySpinReplacements replaced = pass.replace(f.model).value();
  const BinarySpinArtifact artifact = pass.apply(copy).value();
  EXPECT_EQ(replaced.artifact().value(), artifact);
  EXPECT_EQ(replaced.encode().value(), artifact.encode().value());
  // Only the two binaries are replaced, because the target is Spin. a gets the fallback name,
  // since s_a is taken.
  EXPECT_EQ(artifact.map.size(), 2u);
}

TEST(BinarySpinTest, BinariesBecomeSpinsUnderPrefixes) {
  ModelFixture f;
  const VarRef a = f.var("a", Vtype::Binary);
  // With s_a taken, the default name cannot be used.
  f.var("s_a", Vtype::Spin);  // takes the default name of a's replacement
  f.model.objective = f.expr(1).lin(a, 3);
  const BinarySpinArtifact artifact =
      BinarySpinPass(Vtype::Spin, std::nullopt).apply(f.model).value();
  // The fallback name is the default one, followed by "_" and the sqids encoding of the variable's
  // index.
  const std::string name = "s_a_" + sqids_encode(uint64_t{a.idx()});
  EXPECT_EQ(artifact.map.at("a"), name);
  // With a = (1 − s)/2, the objective 1 + 3a becomes 1 + 1.5 − 1.5 s.
  EXPECT_EQ(text(f.model.objective), "-1.5 " + name + " + 2.5");

  // An empty prefix is used as given, so the new name breaks the name rules.
  ModelFixture g;
  g.var("a", Vtype::Binary);
  // The prefix "" yields "_a", and the insert fails on the name check before the variable is
  // replaced.
  EXPECT_EQ(BinarySpinPass(Vtype::Spin, "").apply(g.model).error().display(),
            "external: transformation 'binary-spin' failed: binary-spin insert ('_a'): variable "
            "name '_a' invalid: must start with an alphabetic character.");
}

// A binary variable's inverted twin is rewritten in the same new spin, ~a = 1 - a = (1 + s)/2,
// so nothing is left pointing at the removed variable; an unused twin leaves with it.
TEST(BinarySpinTest, InvertedTwinsBecomeSpinsToo) {
  ModelFixture f;
  const VarRef a = f.var("a", Vtype::Binary);
  const VarRef b = f.var("b", Vtype::Binary);
  const VarRef na = a.invert().value();
  // b's twin is created but appears in no expression. It still goes when b does, so it is absent
  // from the names below.
  b.invert().value();
  f.model.objective = f.expr().lin(a, 2).lin(na, 3).quad(na, b, 4);
  f.constrain("c", f.expr().lin(na, 1).lin(b, 1), Comparator::Le, 1);
  const BinarySpinArtifact artifact =
      BinarySpinPass(Vtype::Spin, std::nullopt).apply(f.model).value();
  // 2(1 - s_a)/2 + 3(1 + s_a)/2 + 4 (1 + s_a)/2 (1 - s_b)/2.
  EXPECT_EQ(text(f.model.objective), "-s_a s_b + 1.5 s_a - s_b + 3.5");
  // ~a + b ≤ 1 gives (1 + s_a)/2 + (1 − s_b)/2 = 1 + 0.5 s_a − 0.5 s_b, and the right-hand side
  // stays 1.
  EXPECT_EQ(text(f.constraint("c")), "0.5 s_a - 0.5 s_b + 1 <= 1");
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"s_a", "s_b"}));
  ASSERT_EQ(artifact.map.size(), 2u);
  EXPECT_EQ(artifact.map.at("a"), "s_a");
  EXPECT_EQ(artifact.map.at("b"), "s_b");
}

TEST(BinarySpinTest, NameOfAVariableReplacedBefore) {
  // a's new name "x_a_Uk" (x_a is taken) is the name of a spin replaced one step earlier, which
  // has left the environment by then.
  ModelFixture f;
  const VarRef first = f.var("x_a_Uk", Vtype::Spin);
  const VarRef a = f.var("a", Vtype::Spin);
  f.var("x_a", Vtype::Binary);
  ASSERT_EQ(sqids_encode(uint64_t{a.idx()}), "Uk");
  f.model.objective = f.expr().lin(first, 1).lin(a, 1);
  const BinarySpinArtifact artifact =
      BinarySpinPass(Vtype::Binary, std::nullopt).apply(f.model).value();
  // x_a_Uk is replaced first and becomes x_x_a_Uk, which frees its old name. a then finds x_a
  // taken and falls back to that freed name.
  EXPECT_EQ(artifact.map.at("a"), "x_a_Uk");
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"x_a", "x_x_a_Uk", "x_a_Uk"}));
  // Each spin v = 1 − 2x contributes 1 − 2x, so the two offsets add up to 2.
  EXPECT_EQ(text(f.model.objective), "-2 x_x_a_Uk - 2 x_a_Uk + 2");
  // Mapped back, each spin is read from its own new variable.
  Solution solution;
  solution.add_binary_column("x_a", std::vector<double>{1, 0}, std::nullopt).value();
  solution.add_binary_column("x_x_a_Uk", std::vector<double>{1, 1}, std::nullopt).value();
  solution.add_binary_column("x_a_Uk", std::vector<double>{0, 1}, std::nullopt).value();
  // The columns of the new binaries are removed. Each old spin is written as 1 − 2x, is appended
  // after the columns that stay, and is read from the column mapped to it.
  const Solution back = BinarySpinPass::backward(artifact, std::move(solution)).value();
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"x_a", "x_a_Uk", "a"}));
  // x_x_a_Uk is {1, 1}, so the old spin x_a_Uk is {−1, −1}. Its name now belongs to a's binary
  // column, and that does not mix the two up.
  EXPECT_EQ(back.samples.at("x_a_Uk"), SampleColumn(ColumnKind::Spin, {-1, -1}));
  EXPECT_EQ(back.samples.at("a"), SampleColumn(ColumnKind::Spin, {1, -1}));
}

TEST(BinarySpinTest, NothingToReplace) {
  ModelFixture f;
  const VarRef i = f.var("i", Vtype::Integer);
  // The offset −0.0 only keeps its sign if nothing adds to it, because −0.0 + 0.0 would give +0.0.
  f.model.objective = f.expr(-0.0).lin(i, 1);
  const BinarySpinArtifact artifact =
      BinarySpinPass(Vtype::Binary, std::nullopt).apply(f.model).value();
  EXPECT_TRUE(artifact.map.empty());
  EXPECT_TRUE(std::signbit(f.model.objective.offset));  // untouched
  Solution solution;
  solution.add_real_column("i", std::vector<double>{2.5});
  // With an empty map, the samples pass through unchanged.
  EXPECT_EQ(BinarySpinPass::backward(artifact, solution.clone()).value().samples, solution.samples);
}

TEST(BinarySpinTest, Failures) {
  ModelFixture f;
  f.var("a", Vtype::Binary);
  // Only Binary and Spin are accepted as targets, and each of the others is refused before the
  // model is touched.
  for (const Vtype target : {Vtype::InvertedBinary, Vtype::Integer, Vtype::Real}) {
    auto refused = BinarySpinPass(target, std::nullopt).apply(f.model);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        std::move(refused).error().into_error().display(),
        "transformation error: transformation error: BinarySpinPass: unsupported target vtype '" +
            std::string(vtype_name(target)) + "'");
  }
  // A new name that the name rules refuse: the replaced variable stays.
  auto invalid = BinarySpinPass(Vtype::Spin, "1").apply(f.model);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().display(),
            "external: transformation 'binary-spin' failed: binary-spin insert ('1_a'): variable "
            "name '1_a' invalid: must start with an alphabetic character.");
  // a is still in the environment, so the failed insert did not remove the variable it would have
  // replaced.
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"a"}));
}

TEST(BinarySpinTest, ArtifactBytes) {
  BinarySpinArtifact artifact;
  artifact.map.insert({"a", "s_a"});
  // The empty key and its value have to round-trip through encode and decode like any other pair.
  artifact.map.insert({"", "s_"});
  artifact.old_vtype = Vtype::Binary;
  artifact.new_vtype = Vtype::Spin;
  const Bytes data = artifact.encode().value();
  EXPECT_EQ(BinarySpinArtifact::decode(data).value(), artifact);
  const BlobPayload opened = open_artifact(data).value();
  const ByteView message = opened.data;
  EXPECT_EQ(std::string(message.begin(), message.end()),
            std::string("\x0A\x01"
                        "a\x0A\x00\x12\x03s_a\x12\x02s_\x1A\x06"
                        "Binary\x22\x04Spin",
                        28));

  // Pairs up to the shorter list; a repeated key keeps its last value.
  const Bytes uneven = encode_message([](auto& out) {
    for (const char* k : {"x", "y", "x"}) out.string_present(1, k);
    for (const char* v : {"1", "2"}) out.string_present(2, v);
    out.string(3, "Spin");
    out.string(4, "Binary");
  });
  const BinarySpinArtifact decoded =
      BinarySpinArtifact::decode(seal_artifact(uneven).value()).value();
  EXPECT_EQ(decoded.map.size(), 2u);
  EXPECT_EQ(decoded.map.at("x"), "1");
  // Field 4 is left out here, and the decode fails on it.
  const Bytes no_type = encode_message([](auto& out) { out.string(3, "Spin"); });
  EXPECT_EQ(BinarySpinArtifact::decode(seal_artifact(no_type).value()).error().display(),
            "decoding failed: Matching variant not found");
  // Field 1 is written as a varint where decode expects a length-delimited string, and the error
  // names the field and both wire types.
  const Bytes broken = seal_artifact(encode_message([](auto& out) { out.varint(1, 5); })).value();
  EXPECT_EQ(BinarySpinArtifact::decode(broken).error().display(),
            "decoding failed: failed to decode Protobuf message: SerBinSpinArtifact.keys: invalid "
            "wire type: Varint (expected LengthDelimited)");
}

TEST(BinarySpinTest, BackwardConvertsColumns) {
  BinarySpinArtifact artifact;
  artifact.old_vtype = Vtype::Spin;
  artifact.new_vtype = Vtype::Binary;
  artifact.map.insert({"s", "x_s"});
  artifact.map.insert({"t", "x_t"});
  Solution solution;
  solution.add_binary_column("x_s", std::vector<double>{0, 1}, std::nullopt).value();
  solution.add_real_column("r", std::vector<double>{0.5, 1.5});
  // A column already named t holds the old name before backward runs.
  solution.add_binary_column("t", std::vector<double>{0, 0}, std::nullopt)
      .value();  // stale column of the old name
  solution.add_binary_column("x_t", std::vector<double>{1, 1}, std::nullopt).value();
  solution.counts = {1, 2};
  const Solution back = BinarySpinPass::backward(artifact, std::move(solution)).value();
  // x_s and x_t are removed. t keeps the place of the stale column, which is overwritten, while s
  // had no column and is appended.
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"r", "t", "s"}));
  // s = 1 − 2x, so the x_s values {0, 1} give {1, −1}.
  EXPECT_EQ(back.samples.at("s"), SampleColumn(ColumnKind::Spin, {1, -1}));
  EXPECT_EQ(back.samples.at("t"), SampleColumn(ColumnKind::Spin, {-1, -1}));
  // Counts are kept as given. Two samples with equal values are not merged here.
  EXPECT_EQ(back.counts, (std::vector<uint64_t>{1, 2}));

  // With old_vtype Binary, spins map back through x = (1 − s)/2, so {−1, 1} gives {1, 0}.
  artifact.old_vtype = Vtype::Binary;
  Solution spins;
  spins.add_spin_column("x_s", std::vector<double>{-1, 1}, std::nullopt).value();
  spins.add_spin_column("x_t", std::vector<double>{1, 1}, std::nullopt).value();
  EXPECT_EQ(BinarySpinPass::backward(artifact, std::move(spins)).value().samples.at("s"),
            SampleColumn(ColumnKind::Binary, {1, 0}));
}

TEST(BinarySpinTest, BackwardRefusesMissingOrMistypedColumns) {
  BinarySpinArtifact artifact;
  artifact.old_vtype = Vtype::Spin;
  artifact.new_vtype = Vtype::Binary;
  artifact.map.insert({"s", "x_s"});
  Solution missing;
  missing.add_binary_column("other", std::vector<double>{1}, std::nullopt).value();
  EXPECT_EQ(
      BinarySpinPass::backward(artifact, std::move(missing)).error().display(),
      "external: backward 'orvela::binary-spin' failed: No entry for variable 'x_s' in solution.");
  // The column exists but has the spin kind, while new_vtype Binary demands a binary column.
  Solution mistyped;
  mistyped.add_spin_column("x_s", std::vector<double>{1}, std::nullopt).value();
  EXPECT_EQ(BinarySpinPass::backward(artifact, std::move(mistyped)).error().display(),
            "external: backward 'orvela::binary-spin' failed: Variable 'x_s' in solution is Spin, "
            "expected Binary.");
  // The old vtype is checked even when the map has no entry to read.
  artifact.old_vtype = Vtype::Integer;
  EXPECT_EQ(BinarySpinPass::backward(artifact, Solution{}).error().display(),
            "external: backward 'orvela::binary-spin' failed: unsupported old vtype 'Integer'");
}

TEST(BinarySpinTest, InterruptionIsNoSubstitutionFailure) {
  testing::ModelFixture f;
  auto objective = f.expr();
  // 5000 spins make the substitution long enough to reach an interrupt poll.
  for (int i = 0; i < 5000; ++i) objective.lin(f.var("s" + std::to_string(i), Vtype::Spin), 1);
  f.model.objective = objective;
  // The interrupt is set to stop the run at its first poll.
  testing::InterruptAfter stop(1);
  auto applied = BinarySpinPass(Vtype::Binary, std::nullopt).run(f.model, PassContext{});
  ASSERT_FALSE(applied);
  // The stop is reported with the Interrupted kind, not wrapped as a substitution error.
  EXPECT_EQ(std::move(applied).error().into_error().kind(), ErrorKind::Interrupted);
}

}  // namespace
}  // namespace ov
