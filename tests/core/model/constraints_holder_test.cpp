// Tests of the constraint holder: both kinds read and edited through one interface, the model's
// environment offered to edits, and two holders of one object read together.
#include "core/model/constraints_holder.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

Constraint make(const Fixture& f) {
  return *Constraint::create(Build(f.env).lin(f.x, 1.0).e, Comparator::Le, 1.0, std::nullopt);
}

TEST(ConstraintsHolderTest, StandaloneAndModelKinds) {
  Fixture f;
  ConstraintsHolder standalone(CollectionHandle::make());
  ModelHandle model = ModelHandle::make(Model::create(std::nullopt, Sense::Min, f.env));
  ConstraintsHolder view(model);
  EXPECT_EQ(standalone.kind(), ConstraintsHolder::Kind::Cc);
  EXPECT_EQ(view.kind(), ConstraintsHolder::Kind::Model);
  standalone.write([&](ConstraintCollection& c, const EnvHandle* env) {
    EXPECT_EQ(env, nullptr);
    ASSERT_TRUE(c.add(make(f), std::string("a")));
  });
  view.write([&](ConstraintCollection& c, const EnvHandle* env) {
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(env->same(f.env));
    ASSERT_TRUE(c.add(make(f), std::string("b")));
  });
  EXPECT_EQ(model.read()->constraints.size(), 1u);
  ConstraintCollection copy = view.copy();
  EXPECT_TRUE(copy.data.find("b") != copy.data.end());
  EXPECT_EQ(standalone.read([](const ConstraintCollection& c) { return c.size(); }), 1u);
}

TEST(ConstraintsHolderTest, TwoHoldersOfOneObjectShareOneLock) {
  Fixture f;
  ModelHandle model = ModelHandle::make(Model::create(std::nullopt, Sense::Min, f.env));
  ConstraintsHolder a(model), b(model), other(CollectionHandle::make());
  EXPECT_TRUE(a.same(b));
  EXPECT_FALSE(a.same(other));
  // The lock is not reentrant: one object read twice must take it once.
  EXPECT_TRUE(read_both(a, b, [](const auto& x, const auto& y) { return &x == &y; }));
  EXPECT_FALSE(read_both(a, other, [](const auto& x, const auto& y) { return &x == &y; }));
  EXPECT_FALSE(read_both(other, a, [](const auto& x, const auto& y) { return &x == &y; }));
}

}  // namespace
}  // namespace ov
