// Rebuilding expressions: walked terms added back, and copies moved onto one new environment.
#include "core/expression/rebuild.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"
#include "core/expression/term_lists.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

TEST(RebuildTest, TermsAddedBackGiveTheExpression) {
  Fixture f;
  const Expression e =
      Build(f.env, -2.0).lin(f.y, 2.0).quad(f.z, f.r, 4.0).higher({f.z, f.z, f.r}, 3.0);
  Expression rebuilt(f.env);
  const std::vector<ExprTerm> terms = term_list(e).value();
  for (const ExprTerm& term : terms) ASSERT_TRUE(add_term(rebuilt, term));
  EXPECT_EQ(stores(rebuilt), stores(e));
}

TEST(RebuildTest, LinearTermsAreChecked) {
  Fixture f;
  Fixture other;
  Expression target(f.env);
  EXPECT_EQ(add_term(target, ExprTerm{{other.x}, 1.0}).error().kind(),
            ErrorKind::DifferentEnvironments);
  f.env.write()->remove_variable(f.r.idx());
  EXPECT_EQ(add_term(target, ExprTerm{{f.r}, 1.0}).error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_EQ(stores(target), stores(Expression(f.env)));
}

TEST(RebuildTest, MovedOntoOneNewEnvironment) {
  Fixture f;
  const EnvHandle copy = Environment::deep_copy(f.env);  // same contents, another identifier
  auto moved =
      move_to_new_environment({Build(f.env).lin(f.x, 1.0), Build(f.env, 2.0).lin(f.y, 3.0)});
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 2u);
  const EnvHandle fresh = (*moved)[0].environment;
  EXPECT_TRUE((*moved)[1].environment.same(fresh));
  EXPECT_FALSE(fresh.same(f.env));
  EXPECT_NE(Environment::id_of(fresh), Environment::id_of(f.env));
  EXPECT_TRUE(Environment::equal_contents(fresh, f.env));
  EXPECT_EQ(stores((*moved)[1]), stores(Build(f.env, 2.0).lin(f.y, 3.0)));

  EXPECT_FALSE(move_to_new_environment({Build(f.env).lin(f.x, 1.0), Build(copy).lin(f.x, 1.0)}));
  EXPECT_TRUE(move_to_new_environment({})->empty());
}

}  // namespace
}  // namespace ov
