// Tests of the equality tests of constraints, collections and models.
#include "core/model/content_equality.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

Constraint make(Expression lhs, double rhs, const char* name) {
  return *Constraint::create(std::move(lhs), Comparator::Le, rhs, std::string(name));
}

TEST(ContentEqualityTest, ConstraintEqualityIgnoresOffsetsButNotNames) {
  Fixture f;
  Constraint a = make(Build(f.env).lin(f.x, 1.0).e, 1.0, "a");
  Constraint b = a;
  b.lhs.offset = 0.0;
  a.lhs.offset = 0.0;
  EXPECT_TRUE(constraints_equal(a, b));
  b.name = "b";
  EXPECT_FALSE(constraints_equal(a, b));
  EXPECT_TRUE(constraints_equal_in_content(a, b));
  b.rhs = 2.0;
  EXPECT_FALSE(constraints_equal_in_content(a, b));
}

// Content comparisons match variables by name, so a deep copy of the environment compares equal.
TEST(ContentEqualityTest, CollectionsByKeyInAnyOrder) {
  Fixture f;
  EnvHandle copy_env = Environment::deep_copy(f.env);
  ConstraintCollection a, b, c;
  ASSERT_TRUE(a.add(make(Build(f.env).lin(f.x, 1.0).e, 1.0, "p"), std::nullopt));
  ASSERT_TRUE(a.add(make(Build(f.env).lin(f.y, 1.0).e, 2.0, "q"), std::nullopt));
  ASSERT_TRUE(b.add(make(Build(f.env).lin(f.y, 1.0).e, 2.0, "q"), std::nullopt));
  ASSERT_TRUE(b.add(make(Build(f.env).lin(f.x, 1.0).e, 1.0, "p"), std::nullopt));
  EXPECT_TRUE(collections_equal(a, b));
  VarRef cx = *Environment::get(copy_env, "x");
  VarRef cy = *Environment::get(copy_env, "y");
  ASSERT_TRUE(c.add(make(Build(copy_env).lin(cx, 1.0).e, 1.0, "p"), std::nullopt));
  ASSERT_TRUE(c.add(make(Build(copy_env).lin(cy, 1.0).e, 2.0, "q"), std::nullopt));
  EXPECT_FALSE(collections_equal(a, c));
  EXPECT_TRUE(collections_equal_in_content(a, c));
  ASSERT_TRUE(c.remove("q"));
  EXPECT_FALSE(collections_equal_in_content(a, c));
}

TEST(ContentEqualityTest, ModelsByContent) {
  Fixture f;
  Model a = Model::create(std::string("m"), Sense::Min, f.env);
  a.objective = Build(f.env).lin(f.x, 1.0).e;
  Model b = a.deep_clone();
  EXPECT_TRUE(models_equal_in_content(a, b));
  b.sense = Sense::Max;
  EXPECT_FALSE(models_equal_in_content(a, b));
  b.sense = Sense::Min;
  b.objective.offset = 1.0;
  EXPECT_FALSE(models_equal_in_content(a, b));
}

}  // namespace
}  // namespace ov
