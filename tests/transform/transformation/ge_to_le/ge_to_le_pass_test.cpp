// Ge-to-le-constraints.
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"

#include <gtest/gtest.h>

#include "../../../base/interrupt_scope.hpp"
#include "../../model_fixture.hpp"

namespace ov {
namespace {

using testing::text;

// Only ≥ constraints are rewritten, by negating both sides: 2a + 3b ≥ 4 becomes −2a − 3b ≤ −4.
TEST(GeToLeTest, NegatesGreaterOrEqual) {
  testing::ModelFixture f;
  const VarRef a = f.var("a", Vtype::Binary);
  const VarRef b = f.var("b", Vtype::Binary);
  f.constrain("ge", f.expr().lin(a, 2).lin(b, 3), Comparator::Ge, 4);
  f.constrain("le", f.expr().lin(a, 1), Comparator::Le, 1);
  f.constrain("eq", f.expr().lin(b, 1), Comparator::Eq, 1);
  auto artifact = GeToLeConstraintsPass().run(f.model, PassContext{});
  ASSERT_TRUE(artifact);
  EXPECT_EQ(*artifact, (ErasedArtifact{"orvela::ge-to-le-constraints", {}}));
  EXPECT_EQ(text(f.constraint("ge")), "-2 a - 3 b <= -4");
  // The constraint keeps its name through the rewrite.
  EXPECT_EQ(f.constraint("ge").name, "ge");
  // ≤ and == constraints are left untouched.
  EXPECT_EQ(text(f.constraint("le")), "a <= 1");
  EXPECT_EQ(text(f.constraint("eq")), "b == 1");
}

TEST(GeToLeTest, InterruptedAmongConstraints) {
  testing::ModelFixture f;
  const VarRef x = f.var("x", Vtype::Binary);
  // 5000 ≥ constraints make the loop run long enough to reach a poll.
  for (int i = 0; i < 5000; ++i)
    f.constrain("c" + std::to_string(i), f.expr().lin(x, 1), Comparator::Ge, 0);
  testing::InterruptAfter stop(1);
  // Here the pass runs on the constraint collection alone, without a model or a context, and the
  // stop at its first poll is returned as Interrupted.
  auto applied = GeToLeConstraintsPass::apply(f.model.constraints);
  ASSERT_FALSE(applied);
  EXPECT_EQ(std::move(applied).error().into_error().kind(), ErrorKind::Interrupted);
}

}  // namespace
}  // namespace ov
