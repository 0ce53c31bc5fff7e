// Tests of model and expression content hashes.
#include "hashing/content_hash.hpp"

#include <gtest/gtest.h>

#include "../base/interrupt_scope.hpp"
#include "../core/large_inputs.hpp"
#include "core/model/model.hpp"

namespace ov {
namespace {

// x (Binary) and y (Integer, [0, 10]); objective 2x + 3y + 1; c0: x + y <= 5.
struct Worked {
  // Members initialise in declaration order, so env must come first: x and y are added to it, and
  // model is created over it below.
  EnvHandle env = Environment::create();
  uint32_t x = Environment::add_variable(env, "x", Vtype::Binary, std::nullopt)->idx();
  uint32_t y = Environment::add_variable(env, "y", Vtype::Integer,
                                         LazyBounds{Bound::finite(0), Bound::finite(10)})
                   ->idx();
  Model model = Model::create(std::nullopt, Sense::Min, env);

  // Every Worked starts from the same contents, so two instances hash alike unless a test changes
  // one; EXPECT_TRUE reports it if the collection refuses c0.
  Worked() {
    model.objective.offset = 1.0;
    model.objective.linear.add_term(x, 2.0);
    model.objective.linear.add_term(y, 3.0);
    EXPECT_TRUE(model.constraints.add(lhs_constraint("c0", 5.0)));
  }
  // Gives x + y compared with rhs over this environment, so constraints made here differ only in
  // name, comparator and right side.
  Constraint lhs_constraint(const std::string& name, double rhs,
                            Comparator cmp = Comparator::Le) const {
    Expression lhs(env);
    lhs.linear.add_term(x, 1.0);
    lhs.linear.add_term(y, 1.0);
    return *Constraint::create(std::move(lhs), cmp, rhs, name);
  }
};

// Pinned values: any change to how models are hashed, including the empty model made over a new
// environment, shows up here.
TEST(ContentHashTest, FixedVectors) {
  EXPECT_EQ(content_hash(Model::with_new_environment(std::nullopt)).value(), 0xb59976dc952f1a34ull);
  EXPECT_EQ(content_hash(Worked().model).value(), 0x4a707cf1eb520ba4ull);
}

// a holds c0 then b, while b holds b then c0 on another environment; equal hashes show that
// neither insertion order nor environment identity enters, and a deep clone hashes alike.
TEST(ContentHashTest, IndependentOfConstraintOrderAndEnvironmentIdentity) {
  Worked a;
  ASSERT_TRUE(a.model.constraints.add(a.lhs_constraint("b", 1.0)));
  Worked b;
  ConstraintCollection reordered;
  ASSERT_TRUE(reordered.add(b.lhs_constraint("b", 1.0)));
  ASSERT_TRUE(reordered.add(b.lhs_constraint("c0", 5.0)));
  b.model.constraints = std::move(reordered);
  EXPECT_EQ(content_hash(a.model).value(), content_hash(b.model).value());
  EXPECT_EQ(content_hash(a.model.deep_clone()).value(), content_hash(a.model).value());
}

TEST(ContentHashTest, SkipsStoredZerosButSeesSignedZeroOffset) {
  Worked plain;
  Worked with_zero;
  const uint32_t z =
      Environment::add_variable(with_zero.env, "z", Vtype::Real, std::nullopt)->idx();
  // plain gets z as well because an unused variable does change the hash, so both sides must hold
  // the same variables for the zeros alone to be compared.
  Environment::add_variable(plain.env, "z", Vtype::Real, std::nullopt).value();
  with_zero.model.objective.linear.add_term(z, 1.0);
  with_zero.model.objective.linear.add_term(z, -1.0);  // stays stored as 0.0
  with_zero.model.objective.quadratic.emplace();
  // entry creates the coefficient slot, so a zero is stored for this pair and for the monomial z,
  // z, x below, yet the hashes must stay equal.
  with_zero.model.objective.quadratic->entry(z, plain.x) = 0.0;
  with_zero.model.objective.higher_order.emplace();
  const uint32_t idx[] = {z, z, plain.x};
  with_zero.model.objective.higher_order->entry(idx) = 0.0;
  EXPECT_EQ(content_hash(plain.model).value(), content_hash(with_zero.model).value());

  Worked pos_zero;
  // An offset of 0.0 and one of -0.0 compare equal as doubles but must hash differently.
  pos_zero.model.objective.offset = 0.0;
  Worked neg_zero;
  neg_zero.model.objective.offset = -0.0;
  EXPECT_NE(content_hash(neg_zero.model).value(), content_hash(pos_zero.model).value());
}

TEST(ContentHashTest, HigherOrderOrderIndependent) {
  // The same three monomials inserted in two orders.
  Worked a;
  Worked b;
  const uint32_t z = Environment::add_variable(a.env, "z", Vtype::Integer, std::nullopt)->idx();
  // b's z is not kept; a's index z is used for b's monomials, which holds because both
  // environments got x, y, z in the same order.
  Environment::add_variable(b.env, "z", Vtype::Integer, std::nullopt).value();
  const std::vector<std::vector<uint32_t>> monomials = {
      {a.x, a.y, z}, {a.y, a.y, z}, {a.x, a.y, z, z}, {z, z, z}};
  a.model.objective.higher_order.emplace();
  b.model.objective.higher_order.emplace();
  // Coefficients follow the monomial, not the insertion step: a sets monomials[i] to 1 + i
  // counting up, b sets monomials[j] to 1 + j counting down, so both end with 1, 2, 3, 4 on the
  // same monomials.
  for (size_t i = 0; i < monomials.size(); ++i) {
    a.model.objective.higher_order->entry(monomials[i]) = 1.0 + i;
    const size_t j = monomials.size() - 1 - i;
    b.model.objective.higher_order->entry(monomials[j]) = 1.0 + j;
  }
  EXPECT_EQ(content_hash(a.model).value(), content_hash(b.model).value());
  // Only monomials[0] changes, from 1 to 9, so the hash must see higher-order coefficients.
  b.model.objective.higher_order->entry(monomials[0]) = 9.0;
  EXPECT_NE(content_hash(a.model).value(), content_hash(b.model).value());
}

TEST(ContentHashTest, WhatEntersAndWhatDoesNot) {
  const uint64_t base = content_hash(Worked().model).value();

  Worked extra_variable;
  Environment::add_variable(extra_variable.env, "unused", Vtype::Binary, std::nullopt).value();
  EXPECT_NE(content_hash(extra_variable.model).value(), base);

  Worked integer_bounds;
  integer_bounds.env.write()->variable_mut(integer_bounds.y).value()->bounds.upper =
      Bound::finite(11);
  EXPECT_NE(content_hash(integer_bounds.model).value(), base);

  Worked a;
  Worked b;
  // Both models get an inverted twin of x, but only b's twin gets an upper bound of 7; equal
  // hashes show that this bound does not enter.
  ASSERT_TRUE(VarRef(a.env, a.x).invert().has_value());
  const VarRef twin_b = VarRef(b.env, b.x).invert().value();
  b.env.write()->variable_mut(twin_b.idx()).value()->bounds.upper = Bound::finite(7);
  EXPECT_EQ(content_hash(a.model).value(), content_hash(b.model).value());

  Worked renamed;
  ConstraintCollection cc;
  ASSERT_TRUE(cc.add(renamed.lhs_constraint("d0", 5.0)));
  renamed.model.constraints = std::move(cc);
  EXPECT_NE(content_hash(renamed.model).value(), base);

  Worked ge;
  ConstraintCollection ge_cc;
  ASSERT_TRUE(ge_cc.add(ge.lhs_constraint("c0", 5.0, Comparator::Ge)));
  ge.model.constraints = std::move(ge_cc);
  EXPECT_NE(content_hash(ge.model).value(), base);

  Worked named;
  named.model.name = "other";
  EXPECT_NE(content_hash(named.model).value(), base);
  Worked maximise;
  maximise.model.sense = Sense::Max;
  EXPECT_NE(content_hash(maximise.model).value(), base);
}

// A model of many terms and constraints is hashed with the interrupt hook asked on the way;
// stopped at any poll it fails with `Interrupted`, and let through it gives the one hash.
TEST(ContentHashTest, LargeModelsStopAtEveryPoll) {
  Model m = testing::large_model(3000, 6000);
  m.objective = testing::large_expression(
      m.environment, testing::add_variables(m.environment, 200, Vtype::Binary, "b"), 150);
  const uint64_t expected = content_hash(m).value();
  const auto [hash, polls] = testing::stop_at_every_poll([&] { return content_hash(m); });
  EXPECT_EQ(*hash, expected);
  EXPECT_GT(polls, 2);
  // With the hook set to stop at its first poll, the small model still hashes and the count stays
  // 1, so small models never poll.
  testing::InterruptAfter stop(1);
  EXPECT_TRUE(content_hash(Worked().model));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
