// Change-sense: the negated objective, its artifact and the mapping back.
#include "transform/transformation/change_sense/change_sense_pass.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"
#include "../../opened.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

using testing::text;

// Turning Max into Min negates the objective and leaves the constraints as they are.
TEST(ChangeSenseTest, NegatesOnlyWhenTheSenseChanges) {
  testing::ModelFixture f;
  const VarRef a = f.var("a", Vtype::Binary);
  f.model.objective = f.expr(3).lin(a, 2);
  f.model.sense = Sense::Max;
  f.constrain("c", f.expr().lin(a, 1), Comparator::Le, 1);
  const ChangeSensePass pass(Sense::Min);
  auto artifact = pass.run(f.model, PassContext{});
  ASSERT_TRUE(artifact);
  EXPECT_EQ(text(f.model.objective), "-2 a - 3");
  EXPECT_EQ(text(f.constraint("c")), "a <= 1");
  EXPECT_EQ(f.model.sense, Sense::Min);
  // The artifact records that the sense was changed, so backward knows to negate.
  EXPECT_EQ(artifact->type_tag, "orvela::change-sense");
  EXPECT_EQ(testing::opened(artifact->data), (Bytes{0x08, 0x01}));
  EXPECT_TRUE(ChangeSenseArtifact::decode(artifact->data).value().did_change);

  // The second run finds the model already at Min, so the objective is not negated again. Its
  // artifact message is empty, and it decodes to did_change false.
  auto unchanged = pass.run(f.model, PassContext{});
  EXPECT_EQ(text(f.model.objective), "-2 a - 3");
  EXPECT_TRUE(testing::opened(unchanged->data).empty());
  EXPECT_FALSE(ChangeSenseArtifact::decode(unchanged->data).value().did_change);
  // The pass declares that it invalidates the specs analysis, because it changes the model's
  // sense.
  EXPECT_EQ(std::vector<std::string>(pass.invalidates().begin(), pass.invalidates().end()),
            std::vector<std::string>{"orvela::specs"});
}

TEST(ChangeSenseTest, Backward) {
  Solution solution;
  solution.obj_values = std::vector<double>{5, -1};
  solution.raw_energies = std::vector<double>{2};
  // With did_change true, objective values are negated and the sense flips from the default, while
  // raw energies are copied unchanged.
  const Solution back = ChangeSensePass::backward({true}, solution.clone()).value();
  EXPECT_EQ(back.obj_values, (std::vector<double>{-5, 1}));
  EXPECT_EQ(back.raw_energies, (std::vector<double>{2}));
  EXPECT_EQ(back.sense, Sense::Max);
  Solution plain;
  plain.sense = Sense::Max;
  // A solution that starts at Max flips to Min.
  EXPECT_EQ(ChangeSensePass::backward({true}, plain.clone()).value().sense, Sense::Min);
  // Without a change, the objective values pass through untouched.
  EXPECT_EQ(ChangeSensePass::backward({false}, solution.clone()).value().obj_values,
            solution.obj_values);
}

TEST(ChangeSenseTest, ArtifactDecoding) {
  // Each raw message is sealed first, because decode reads sealed artifact bytes.
  const auto decode = [](std::vector<uint8_t> message) {
    return ChangeSenseArtifact::decode(seal_artifact(message).value());
  };
  EXPECT_TRUE(decode({0x08, 0x07}).value().did_change);
  EXPECT_FALSE(decode({0x10, 0x01}).value().did_change);  // other fields skipped
  EXPECT_EQ(
      decode({0x0A, 0x00}).error().display(),
      "decoding failed: failed to decode Protobuf message: SerChangeSenseArtifact.did_change: "
      "invalid wire type: LengthDelimited (expected Varint)");
}

}  // namespace
}  // namespace ov
