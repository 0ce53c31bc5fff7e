// Rebuilding expressions: walked terms added back, and copies moved onto one new environment.
#include "core/expression/rebuild.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"
#include "core/expression/term_lists.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

// Every term of an expression with a linear, a quadratic and a cubic part and an offset is walked
// out and added, one by one, into an empty expression on the same environment. The stores must
// then match, so add_term has to send each kind of term, including the offset (a term with no
// variables), to its own store.
TEST(RebuildTest, TermsAddedBackGiveTheExpression) {
  Fixture f;
  const Expression e =
      Build(f.env, -2.0).lin(f.y, 2.0).quad(f.z, f.r, 4.0).higher({f.z, f.z, f.r}, 3.0);
  Expression rebuilt(f.env);
  const std::vector<ExprTerm> terms = term_list(e).value();
  for (const ExprTerm& term : terms) ASSERT_TRUE(add_term(rebuilt, term));
  EXPECT_EQ(stores(rebuilt), stores(e));
}

// add_term checks a linear term's variable before storing it. A variable from another fixture's
// environment is one failure, and a variable removed from this environment is another. The last
// check shows that neither failed add left anything in target.
TEST(RebuildTest, LinearTermsAreChecked) {
  Fixture f;
  Fixture other;
  Expression target(f.env);
  EXPECT_EQ(add_term(target, ExprTerm{{other.x}, 1.0}).error().kind(),
            ErrorKind::DifferentEnvironments);
  // Removing r through a write handle leaves f.r pointing into the same environment at a variable
  // that no longer exists. The next add therefore fails on existence, not on environment.
  f.env.write()->remove_variable(f.r.idx());
  EXPECT_EQ(add_term(target, ExprTerm{{f.r}, 1.0}).error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_EQ(stores(target), stores(Expression(f.env)));
}

// Gives move_to_new_environment a fresh poll on each call. It takes the expressions by value so
// that callers can pass a braced list directly.
Result<std::vector<Expression>> moved(std::vector<Expression> exprs) {
  InterruptPoll poll;
  return move_to_new_environment(std::move(exprs), poll);
}

TEST(RebuildTest, MovedOntoOneNewEnvironment) {
  Fixture f;
  const EnvHandle copy = Environment::deep_copy(f.env);  // same contents, another identifier
  auto out = moved({Build(f.env).lin(f.x, 1.0), Build(f.env, 2.0).lin(f.y, 3.0)});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  // Both results share one new handle. It is neither the source handle nor its identifier, yet it
  // holds equal contents, and the moved terms read as they did before.
  const EnvHandle fresh = (*out)[0].environment;
  EXPECT_TRUE((*out)[1].environment.same(fresh));
  EXPECT_FALSE(fresh.same(f.env));
  EXPECT_NE(Environment::id_of(fresh), Environment::id_of(f.env));
  EXPECT_TRUE(Environment::equal_contents(fresh, f.env));
  EXPECT_EQ(stores((*out)[1]), stores(Build(f.env, 2.0).lin(f.y, 3.0)));

  // Mixing f.env with its deep copy fails as a whole, with no partial output.
  EXPECT_FALSE(moved({Build(f.env).lin(f.x, 1.0), Build(copy).lin(f.x, 1.0)}));
  // An empty input succeeds with an empty vector rather than failing.
  EXPECT_TRUE(moved({})->empty());
}

// By value, a NaN bound makes an environment differ from itself; comparing it once for all its
// handles keeps that answer.
TEST(RebuildTest, AnEnvironmentWithANanBoundStaysUnequalToItself) {
  Fixture f;
  const VarRef nan =
      Environment::add_variable(f.env, "n", Vtype::Real,
                                LazyBounds{Bound::finite(std::nan("")), std::nullopt})
          .value();
  // Both inputs use f.env itself, so the DifferentEnvironments error below comes only from the NaN
  // lower bound of n.
  const auto out = moved({Build(f.env).lin(f.x, 1.0), Build(f.env).lin(nan, 2.0)});
  EXPECT_EQ(out.error().kind(), ErrorKind::DifferentEnvironments);
}

// 20000 variables and 10000 expressions make the move long enough to poll several times. After
// runs stopped at each poll, the final result must still hold every output on one shared
// environment.
TEST(RebuildTest, StopsAtEveryPoll) {
  Fixture f;
  for (int i = 0; i < 20000; ++i) f.add(("v" + std::to_string(i)).c_str(), Vtype::Binary);
  const std::vector<Expression> sources(10000, Build(f.env).lin(f.x, 1.0));
  const auto [out, polls] = testing::stop_at_every_poll([&] { return moved(sources); });
  ASSERT_EQ(out->size(), sources.size());
  EXPECT_TRUE(out->back().environment.same(out->front().environment));
  EXPECT_GT(polls, 1);
}

}  // namespace
}  // namespace ov
