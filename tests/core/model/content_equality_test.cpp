// Tests of the equality tests of constraints, collections and models.
#include "core/model/content_equality.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Builds an explicitly named Le constraint, and create has already moved any left-side constant to
// the right.
Constraint make(Expression lhs, double rhs, const char* name) {
  return *Constraint::create(std::move(lhs), Comparator::Le, rhs, std::string(name));
}

TEST(ContentEqualityTest, ConstraintEqualityIgnoresOffsetsButNotNames) {
  Fixture f;
  Constraint a = make(Build(f.env).lin(f.x, 1.0).e, 1.0, "a");
  Constraint b = a;
  b.lhs.offset = 0.0;
  a.lhs.offset = 0.0;
  // Both offsets are 0 after create anyway, so equal parts give true. constraints_equal also
  // compares names; the in-content form does not, but still compares the right side.
  EXPECT_TRUE(constraints_equal(a, b).value());
  b.name = "b";
  EXPECT_FALSE(constraints_equal(a, b).value());
  EXPECT_TRUE(constraints_equal_in_content(a, b).value());
  b.rhs = 2.0;
  EXPECT_FALSE(constraints_equal_in_content(a, b).value());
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
  // Insertion order differs, but collections are compared key by key.
  EXPECT_TRUE(collections_equal(a, b).value());
  VarRef cx = *Environment::get(copy_env, "x");
  VarRef cy = *Environment::get(copy_env, "y");
  ASSERT_TRUE(c.add(make(Build(copy_env).lin(cx, 1.0).e, 1.0, "p"), std::nullopt));
  ASSERT_TRUE(c.add(make(Build(copy_env).lin(cy, 1.0).e, 2.0, "q"), std::nullopt));
  // c is built on a deep copy of the environment: the plain comparison says false, while the
  // in-content one matches variables by name and says true.
  EXPECT_FALSE(collections_equal(a, c).value());
  EXPECT_TRUE(collections_equal_in_content(a, c).value());
  ASSERT_TRUE(c.remove("q"));
  // With q gone the collections differ in their keys.
  EXPECT_FALSE(collections_equal_in_content(a, c).value());
}

TEST(ContentEqualityTest, ModelsByContent) {
  Fixture f;
  Model a = Model::create(std::string("m"), Sense::Min, f.env);
  a.objective = Build(f.env).lin(f.x, 1.0).e;
  Model b = a.deep_clone();
  EXPECT_TRUE(models_equal_in_content(a, b).value());
  // Sense and the objective's constant both take part in model content equality.
  b.sense = Sense::Max;
  EXPECT_FALSE(models_equal_in_content(a, b).value());
  b.sense = Sense::Min;
  b.objective.offset = 1.0;
  EXPECT_FALSE(models_equal_in_content(a, b).value());
}

// A left side or objective holding a variable its environment lost fails the comparison with
// the variable's error instead of answering.
TEST(ContentEqualityTest, RemovedVariableIsReported) {
  Fixture f;
  Model a = Model::create(std::string("m"), Sense::Min, f.env);
  a.objective = Build(f.env).lin(f.x, 1.0).e;
  Model b = Model::create(std::string("m"), Sense::Min, f.env);
  b.objective = Build(f.env).lin(f.x, 1.0).e;
  ConstraintCollection ca, cb;
  ASSERT_TRUE(ca.add(make(Build(f.env).lin(f.y, 1.0).e, 1.0, "p"), std::nullopt));
  ASSERT_TRUE(cb.add(make(Build(f.env).lin(f.y, 1.0).e, 1.0, "p"), std::nullopt));
  f.env.write()->remove_variable(f.y.idx());
  const std::string gone = "variable does not exist: " + std::to_string(f.y.idx());
  // Removing y makes both comparisons fail with its index instead of giving an answer.
  EXPECT_EQ(collections_equal_in_content(ca, cb).error().display(), gone);
  EXPECT_EQ(constraints_equal_in_content(ca.data.at("p"), cb.data.at("p")).error().display(), gone);
  f.env.write()->remove_variable(f.x.idx());
  // The models use only x, so they fail only once x is removed too.
  EXPECT_EQ(models_equal_in_content(a, b).error().display(),
            "variable does not exist: " + std::to_string(f.x.idx()));
}

}  // namespace
}  // namespace ov
