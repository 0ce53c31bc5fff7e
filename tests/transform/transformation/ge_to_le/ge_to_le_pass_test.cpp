// Ge-to-le-constraints.
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

using testing::text;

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
  EXPECT_EQ(f.constraint("ge").name, "ge");
  EXPECT_EQ(text(f.constraint("le")), "a <= 1");
  EXPECT_EQ(text(f.constraint("eq")), "b == 1");
}

}  // namespace
}  // namespace ov
