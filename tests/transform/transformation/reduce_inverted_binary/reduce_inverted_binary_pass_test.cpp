// Reduce-inverted-binary.
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

using testing::names;
using testing::text;

// The objective 3n + x + 2ny with n = 1 − x expands to 3 − 3x + x + 2y − 2xy, which gives the
// expected text -2 x y - 2 x + 2 y + 3.
TEST(ReduceInvertedBinaryTest, OneMinusTheTwin) {
  testing::ModelFixture f;
  const VarRef x = f.var("x", Vtype::Binary);
  const VarRef y = f.var("y", Vtype::Binary);
  const VarRef n = x.invert().value();
  f.model.objective = f.expr().lin(n, 3).lin(x, 1).quad(n, y, 2);
  f.constrain("c", f.expr().lin(n, 1), Comparator::Le, 1);
  auto artifact = ReduceInvertedBinaryPass().run(f.model, PassContext{});
  ASSERT_TRUE(artifact);
  EXPECT_EQ(*artifact, (ErasedArtifact{"orvela::reduce-inverted-binary", {}}));
  EXPECT_EQ(text(f.model.objective), "-2 x y - 2 x + 2 y + 3");
  // The substituted constant stays on the left side rather than moving to the right side.
  EXPECT_EQ(text(f.constraint("c")), "-x + 1 <= 1");
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"x", "y"}));
}

TEST(ReduceInvertedBinaryTest, NothingToReduceAndTwinlessVariables) {
  testing::ModelFixture f;
  const VarRef x = f.var("x", Vtype::Binary);
  f.model.objective = f.expr(-0.0).lin(x, 1);
  ASSERT_TRUE(ReduceInvertedBinaryPass::apply(f.model));
  // With nothing to reduce, the objective's offset of -0.0 keeps its negative sign.
  EXPECT_TRUE(std::signbit(f.model.objective.offset));

  // An inverted binary inserted at index 7 has no twin to invert, so apply fails and names it.
  ASSERT_TRUE(
      f.env.write()->insert_variable(7, Variable{Bounds{Bound::finite(0), Bound::finite(1)},
                                                 "~lost", std::nullopt, Vtype::InvertedBinary}));
  EXPECT_EQ(ReduceInvertedBinaryPass::apply(f.model).error().display(),
            "external: invalid inversion: ~lost");
}

}  // namespace
}  // namespace ov
