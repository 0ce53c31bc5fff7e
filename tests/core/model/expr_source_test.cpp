// Expression sources: a standalone expression or a model's objective, read and edited under the
// holder's lock, and the two-source lock helpers.
#include "core/model/expr_source.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

TEST(ExprSourceTest, ModelSourceIsTheObjective) {
  Fixture f;
  Shared<Model> model = Shared<Model>::make(Model::create("m", Sense::Min, f.env));
  const ExprSource view(model);
  EXPECT_EQ(view.kind(), ExprSource::Kind::Model);
  view.write([&](Expression& e) { e.linear.add_term(f.x.idx(), 2.0); });
  EXPECT_EQ(model.read()->objective.linear.get(f.x.idx()), 2.0);
  EXPECT_TRUE(view.same(ExprSource(model)));
  // A copy is standalone: editing it leaves the objective alone.
  Expression copy = view.to_expression();
  copy.linear.add_term(f.x.idx(), 1.0);
  EXPECT_EQ(model.read()->objective.linear.get(f.x.idx()), 2.0);
  EXPECT_TRUE(view.environment().same(f.env));
}

TEST(ExprSourceTest, OneObjectIsLockedOnce) {
  Fixture f;
  const ExprSource a = ExprSource::make(Build(f.env, 1.0).lin(f.x, 3.0));
  const ExprSource alias = a;
  EXPECT_EQ(a.kind(), ExprSource::Kind::Expr);
  // Taking the lock twice would not return; one object is read once and seen on both sides.
  EXPECT_TRUE(
      read_both(a, alias, [](const Expression& l, const Expression& r) { return &l == &r; }));
  // The operand is the target as it was before the edit.
  ASSERT_TRUE(write_with_read(a, alias,
                              [](Expression& t, const Expression& o) { return t.add_assign(o); }));
  a.read([&](const Expression& e) {
    EXPECT_EQ(e.offset, 2.0);
    EXPECT_EQ(e.linear.get(f.x.idx()), 6.0);
  });
}

TEST(ExprSourceTest, TwoObjectsAreBothLocked) {
  Fixture f;
  const ExprSource a = ExprSource::make(Build(f.env).lin(f.x, 1.0));
  const ExprSource b = ExprSource::make(Build(f.env).lin(f.y, 1.0));
  EXPECT_FALSE(a.same(b));
  const bool distinct = read_both(a, b, [](const Expression& l, const Expression& r) {
    return l.linear.get(0) == 1.0 && r.linear.get(1) == 1.0;
  });
  EXPECT_TRUE(distinct);
  ASSERT_TRUE(
      write_with_read(b, a, [](Expression& t, const Expression& o) { return t.add_assign(o); }));
  EXPECT_TRUE(b.to_expression().is_equal(Build(f.env).lin(f.y, 1.0).lin(f.x, 1.0)).value());
  EXPECT_TRUE(a.to_expression().is_equal(Build(f.env).lin(f.x, 1.0)).value());
}

}  // namespace
}  // namespace ov
