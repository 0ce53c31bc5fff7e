// Products and powers with reduction by variable type.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"
#include "base/panic.hpp"
#include "core/expression/expression.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

// Copies e and multiplies the copy by e; a failed product is reported but the copy is still
// returned.
Expression squared(const Expression& e) {
  Expression out = e;
  EXPECT_TRUE(out.mul_assign(e));
  return out;
}

TEST(ProductTest, ReductionTablePerType) {
  Fixture f;
  struct Case {
    const char* label;
    Expression got;
    Expression expected;
  };
  // Each case label names its reduction: in the binary case x^2 = x, so (x + 1)^2 = x + 2x + 1 = 1
  // + 3x; in the spin case s^2 = 1, so (s + 1)^2 = 2 + 2s; the integer and real cases keep a
  // squared term. x * ~x is zero and ~x * ~x = ~x. Each case is checked by is_equal and by its
  // stores.
  const Case cases[] = {
      {"binary (x+1)^2", squared(Build(f.env, 1.0).lin(f.x, 1.0)), Build(f.env, 1.0).lin(f.x, 3.0)},
      {"inverted (~x+1)^2", squared(Build(f.env, 1.0).lin(f.nx, 1.0)),
       Build(f.env, 1.0).lin(f.nx, 3.0)},
      {"spin (s+1)^2", squared(Build(f.env, 1.0).lin(f.s, 1.0)), Build(f.env, 2.0).lin(f.s, 2.0)},
      {"integer (z+1)^2", squared(Build(f.env, 1.0).lin(f.z, 1.0)),
       Build(f.env, 1.0).lin(f.z, 2.0).quad(f.z, f.z, 1.0)},
      {"real (r+1)^2", squared(Build(f.env, 1.0).lin(f.r, 1.0)),
       Build(f.env, 1.0).lin(f.r, 2.0).quad(f.r, f.r, 1.0)},
      {"x * y", f.x.mul_var(f.y).value(), Build(f.env).quad(f.x, f.y, 1.0)},
      {"x * x", f.x.mul_var(f.x).value(), Build(f.env).lin(f.x, 1.0)},
      {"s * s", f.s.mul_var(f.s).value(), Build(f.env, 1.0)},
      {"x * ~x", f.x.mul_var(f.nx).value(), Build(f.env)},
      {"~x * x", f.nx.mul_var(f.x).value(), Build(f.env)},
      {"~x * ~x", f.nx.mul_var(f.nx).value(), Build(f.env).lin(f.nx, 1.0)},
      {"z * z", f.z.mul_var(f.z).value(), Build(f.env).quad(f.z, f.z, 1.0)},
      {"x^0", f.x.pow(0).value(), Build(f.env, 1.0)},
      {"x^5", f.x.pow(5).value(), Build(f.env).lin(f.x, 1.0)},
      {"~x^3", f.nx.pow(3).value(), Build(f.env).lin(f.nx, 1.0)},
      {"s^2", f.s.pow(2).value(), Build(f.env, 1.0)},
      {"s^3", f.s.pow(3).value(), Build(f.env).lin(f.s, 1.0)},
      {"z^1", f.z.pow(1).value(), Build(f.env).lin(f.z, 1.0)},
      {"z^2", f.z.pow(2).value(), Build(f.env).quad(f.z, f.z, 1.0)},
      {"z^3", f.z.pow(3).value(), Build(f.env).higher({f.z, f.z, f.z}, 1.0)},
      {"r^4", f.r.pow(4).value(), Build(f.env).higher({f.r, f.r, f.r, f.r}, 1.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(c.got.is_equal(c.expected).value()) << c.got.fmt_debug();
    EXPECT_EQ(stores(c.got), stores(c.expected));
  }
}

TEST(ProductTest, ThreeFactorProducts) {
  Fixture f;
  // Starts from the constant 1 and multiplies in each factor with mul_var.
  const auto product = [&](std::initializer_list<VarRef> factors) {
    Expression e(f.env, 1.0);
    for (const VarRef& v : factors) EXPECT_TRUE(e.mul_var(v));
    return e;
  };
  const auto quad = [&](const VarRef& a, const VarRef& b) {
    return Expression(Build(f.env).quad(a, b, 1.0));
  };
  // s*s*s = s and s*s*t = t; ~x*y*~x reduces to ~x*y in either order; x*y*~x vanishes; x*y*z stays
  // one cubic term.
  EXPECT_TRUE(product({f.s, f.s, f.s}).is_equal(Build(f.env).lin(f.s, 1.0)).value());
  EXPECT_TRUE(product({f.s, f.s, f.t}).is_equal(Build(f.env).lin(f.t, 1.0)).value());
  EXPECT_TRUE(product({f.nx, f.y, f.nx}).is_equal(quad(f.nx, f.y)).value());
  EXPECT_TRUE(product({f.nx, f.nx, f.y}).is_equal(quad(f.nx, f.y)).value());
  EXPECT_TRUE(product({f.x, f.y, f.nx}).is_equal(Expression(f.env)).value());
  EXPECT_TRUE(product({f.x, f.y, f.z}).is_equal(Build(f.env).higher({f.x, f.y, f.z}, 1.0)).value());
  // (~x*y) * ~x through an expression product as well.
  Expression e = quad(f.nx, f.y);
  // The same reduction holds when ~x enters through mul_assign of an expression.
  ASSERT_TRUE(e.mul_assign(Build(f.env).lin(f.nx, 1.0)));
  EXPECT_TRUE(e.is_equal(quad(f.nx, f.y)).value());
  // Every four-factor product of z lands in one key.
  Expression z2 = Build(f.env).quad(f.z, f.z, 1.0);
  Expression four = z2;
  ASSERT_TRUE(four.mul_assign(z2));
  Expression z3 = Build(f.env).higher({f.z, f.z, f.z}, 2.0);
  ASSERT_TRUE(z3.mul_var(f.z));
  ASSERT_TRUE(four.add_assign(z3));
  EXPECT_EQ(stores(four),
            "offset: 0.0, linear: Linear { biases: Neighborhood([]) }, quadratic: None, "
            "higher_order: Some(HigherOrder { entries: {\"4-4-4-4\": 3.0} })");
}

TEST(ProductTest, ExpressionProductsAndStores) {
  Fixture f;
  // (2x + 3y + 1)(x - y + s*t): every pair, reduced.
  Expression a = Build(f.env, 1.0).lin(f.x, 2.0).lin(f.y, 3.0);
  const Expression b = Build(f.env).lin(f.x, 1.0).lin(f.y, -1.0).quad(f.s, f.t, 1.0);
  ASSERT_TRUE(a.mul_assign(b));
  const Expression expected = Build(f.env)
                                  .lin(f.x, 3.0)
                                  .lin(f.y, -4.0)
                                  .quad(f.x, f.y, 1.0)
                                  .quad(f.s, f.t, 1.0)
                                  .higher({f.x, f.s, f.t}, 2.0)
                                  .higher({f.y, f.s, f.t}, 3.0);
  EXPECT_TRUE(a.is_equal(expected).value()) << a.fmt_debug();
  // s*t times s*t is the constant 1: no quadratic store in the result.
  Expression st = Build(f.env).quad(f.s, f.t, 1.0);
  ASSERT_TRUE(st.mul_assign(st.clone()));
  EXPECT_EQ(stores(st),
            "offset: 1.0, linear: Linear { biases: Neighborhood([]) }, quadratic: None, "
            "higher_order: None");
  // A zero coefficient creates no store.
  Expression zero_q = Build(f.env).lin(f.x, 1.0);
  ASSERT_TRUE(zero_q.mul_assign(Build(f.env).lin(f.y, 0.0).lin(f.s, 1.0).lin(f.s, -1.0)));
  EXPECT_FALSE(zero_q.quadratic.has_value());
  // x * (x - ~x... ) with the twin: x*~x vanishes.
  Expression with_twin = Build(f.env).lin(f.x, 1.0);
  ASSERT_TRUE(with_twin.mul_assign(Build(f.env, 2.0).lin(f.nx, 5.0)));
  EXPECT_TRUE(with_twin.is_equal(Build(f.env).lin(f.x, 2.0)).value());
}

// A short key is copied into its term's node, not moved there with the buffer it was written in:
// each term would then hold a block of heap text, freed block by block with the store.
TEST(ProductTest, ShortKeysOfProductTermsHoldNoHeapText) {
  // Three sums of four distinct real variables multiply into 4 * 4 * 4 = 64 cubic terms; times_var
  // then adds one more factor to each, still 64 keys.
  const EnvHandle env = Environment::create();
  std::vector<VarRef> x;
  for (int i = 0; i < 12; ++i)
    x.push_back(
        Environment::add_variable(env, "x" + std::to_string(i), Vtype::Real, std::nullopt).value());
  const auto sum = [&](int first) {
    Expression e(env);
    for (int i = first; i < first + 4; ++i) e.linear.add_term(x[i].idx(), 1.0 + i);
    return e;
  };
  Expression cubic = sum(0);
  ASSERT_TRUE(cubic.mul_assign(sum(4)));
  ASSERT_TRUE(cubic.mul_assign(sum(8)));
  const Expression quartic = cubic.times_var(x[11]).value();  // keys spliced, not formatted
  // The capacity of an empty string is the room a string holds without a heap block; every key
  // must have exactly that capacity.
  const size_t inline_room = std::string().capacity();
  for (const Expression* e : {static_cast<const Expression*>(&cubic), &quartic}) {
    ASSERT_TRUE(e->higher_order.has_value());
    EXPECT_EQ(e->higher_order->entries.size(), 64u);
    for (const auto& [key, c] : e->higher_order->entries)
      EXPECT_EQ(key.capacity(), inline_room) << key;
  }
}

// A large product makes its higher-order store at the size it can come to, never growing it: 20
// spins squared twice give 36,100 pairs and, as s * s = 1, only the C(20, 4) = 4,845 quartic
// terms, while the monomials of degree 3 and 4 over 20 variables bound the room at 10,395. A
// store grown to its terms would hold about as many buckets as terms.
TEST(ProductTest, LargeProductsMakeTheirHigherOrderStoreAtOnce) {
  // The square of 20 spins is 20 + 2 s_i s_j over each pair, since each s_i^2 = 1; squaring again
  // folds everything into constant, pair and quartic terms.
  const EnvHandle env = Environment::create();
  Expression sum(env);
  for (int i = 0; i < 20; ++i) {
    const VarRef s =
        Environment::add_variable(env, "s" + std::to_string(i), Vtype::Spin, std::nullopt).value();
    sum.linear.add_term(s.idx(), 1.0);
  }
  const Expression square = squared(sum);
  const Expression fourth = squared(square);
  ASSERT_TRUE(fourth.higher_order.has_value());
  // Exactly C(20, 4) = 4,845 quartic terms, in a store with at least the 10,395 buckets of the
  // bound.
  EXPECT_EQ(fourth.higher_order->entries.size(), 4845u);
  EXPECT_GE(fourth.higher_order->entries.bucket_count(), 10395u);
  // The same terms as the product of the square with each of its terms in turn.
  Expression by_terms(env);
  for (const auto& row : square.quadratic->adj) {
    for (const auto& t : row.neighborhood) {
      Expression one(env);
      // An expression holding only that one entry, with no offset and no linear terms.
      one.quadratic.emplace().entry(row.idx, t.idx) = t.bias;
      Expression part = square;
      ASSERT_TRUE(part.mul_assign(one));
      ASSERT_TRUE(by_terms.add_assign(part));
    }
  }
  Expression constant_part = square;
  // The constant part: square times its offset, which is 20.
  ASSERT_TRUE(constant_part.mul_assign(Expression(env, square.offset)));
  ASSERT_TRUE(by_terms.add_assign(constant_part));
  EXPECT_TRUE(fourth.is_equal(by_terms).value());
}

TEST(ProductTest, PowersOfExpressions) {
  Fixture f;
  // Any expression to the power 0 is the constant 1, an empty one as well as one holding all three
  // stores.
  Expression zero(f.env);
  ASSERT_TRUE(zero.pow_assign(0));
  EXPECT_EQ(stores(zero),
            "offset: 1.0, linear: Linear { biases: Neighborhood([]) }, quadratic: None, "
            "higher_order: None");
  Expression any = Build(f.env, 3.0).lin(f.x, 1.0).quad(f.z, f.r, 1.0).empty_higher();
  ASSERT_TRUE(any.pow_assign(0));
  EXPECT_TRUE(any.is_equal(Build(f.env, 1.0)).value());
  const Expression with_zero = Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0).lin(f.y, -1.0).empty_quad();
  Expression one = with_zero;
  // Power 1 leaves the stores exactly as they were, the stored zero and the empty quadratic store
  // included.
  ASSERT_TRUE(one.pow_assign(1));
  EXPECT_EQ(stores(one), stores(with_zero));
  Expression cube = Build(f.env, 1.0).lin(f.z, 1.0);
  // (1 + z)^3 = 1 + 3z + 3z^2 + z^3.
  ASSERT_TRUE(cube.pow_assign(3));
  EXPECT_TRUE(
      cube.is_equal(
              Build(f.env, 1.0).lin(f.z, 3.0).quad(f.z, f.z, 3.0).higher({f.z, f.z, f.z}, 1.0))
          .value())
      << cube.fmt_debug();
  Expression spin = Build(f.env).lin(f.s, 1.0).lin(f.t, 1.0);
  // (s + t)^2 = s^2 + 2st + t^2 = 2 + 2st.
  ASSERT_TRUE(spin.pow_assign(2));
  EXPECT_TRUE(spin.is_equal(Build(f.env, 2.0).quad(f.s, f.t, 2.0)).value());
}

// An exponent of 10^18 is far too many steps to multiply out, yet each result must equal what
// repeated multiplication would give. With x^2 = x, (1 + x)^n = 1 + (2^n - 1)x: 31 at n = 5, and
// infinity at the huge exponent. Odd powers of -s and of s*t return the base; even powers of s
// give 1.
TEST(ProductTest, HugeExponentsEndWhereTheFullLoopWould) {
  Fixture f;
  constexpr uint64_t kHuge = 1'000'000'000'000'000'000ull;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    Expression got;
    Expression expected;
  };
  const auto power = [](Expression e, uint64_t n) {
    EXPECT_TRUE(e.pow_assign(n));
    return e;
  };
  const Case cases[] = {
      {"x^huge", f.x.pow(kHuge).value(), Build(f.env).lin(f.x, 1.0)},
      {"s^huge even", f.s.pow(kHuge).value(), Build(f.env, 1.0)},
      {"s^huge odd", f.s.pow(kHuge + 1).value(), Build(f.env).lin(f.s, 1.0)},
      {"(x+1)^huge overflows", power(Build(f.env, 1.0).lin(f.x, 1.0), kHuge),
       Build(f.env, 1.0).lin(f.x, kInf)},
      {"(x+1)^5", power(Build(f.env, 1.0).lin(f.x, 1.0), 5), Build(f.env, 1.0).lin(f.x, 31.0)},
      {"(-s)^huge odd", power(Build(f.env).lin(f.s, -1.0), kHuge + 1), Build(f.env).lin(f.s, -1.0)},
      {"(-s)^3", power(Build(f.env).lin(f.s, -1.0), 3), Build(f.env).lin(f.s, -1.0)},
      {"(st)^huge odd", power(Build(f.env).quad(f.s, f.t, 1.0), kHuge + 1),
       Build(f.env).quad(f.s, f.t, 1.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(c.got.is_equal(c.expected).value()) << c.got.fmt_debug();
    EXPECT_EQ(stores(c.got), stores(c.expected));
  }
}

TEST(ProductTest, ShortcutPowersMatchTheFullLoop) {
  Fixture f;
  const Expression bases[] = {
      Build(f.env).lin(f.s, 2.0),
      Build(f.env, 0.5).lin(f.s, -3.0).lin(f.x, 1.0),
      Build(f.env, 1.0).lin(f.x, 1.0).quad(f.x, f.y, 2.0),
      Build(f.env).quad(f.s, f.t, -1.5).lin(f.nx, 1.0),
  };
  // Each base is raised step by step with mul_assign up to 2100; pow_assign is compared at n up to
  // 8, at multiples of 349 and at 2099 and 2100, text for text, so rounding and any overflow must
  // come out the same as the loop's.
  for (const Expression& base : bases) {
    Expression full = base;
    for (uint64_t n = 2; n <= 2100; ++n) {
      ASSERT_TRUE(full.mul_assign(base));
      if (n > 8 && n % 349 != 0 && n < 2099) continue;
      Expression fast = base;
      ASSERT_TRUE(fast.pow_assign(n));
      ASSERT_EQ(stores(fast), stores(full)) << "n = " << n << " base " << base.fmt_debug();
    }
  }
}

TEST(ProductTest, ChecksAndFailures) {
  Fixture f;
  Fixture g;
  Expression target = Build(f.env, 1.0).lin(f.x, 1.0);
  const std::string before = target.fmt_debug();
  // Mismatched environments are rejected by mul_assign, by mul_var from an expression and by
  // mul_var between variables.
  EXPECT_EQ(target.mul_assign(Build(g.env).lin(g.x, 1.0)).error().display(),
            "different environments encountered");
  EXPECT_EQ(target.mul_var(g.x).error().display(), "different environments encountered");
  EXPECT_EQ(f.x.mul_var(g.x).error().display(), "different environments encountered");
  EXPECT_EQ(target.pow_assign(2).has_value(), true);
  // pow_assign succeeded above, so target is rebuilt before it is compared with its earlier text.
  target = Build(f.env, 1.0).lin(f.x, 1.0);
  // Index 4 is z; after its removal every form that takes z reports it missing, even z^0.
  f.env.write()->remove_variable(4);
  EXPECT_EQ(f.z.pow(0).error().display(), "variable does not exist: 4");
  EXPECT_EQ(target.mul_var(f.z).error().display(), "variable does not exist: 4");
  EXPECT_EQ(f.z.mul_var(f.x).error().display(), "variable does not exist: 4");
  EXPECT_EQ(f.x.mul_var(f.z).error().display(), "variable does not exist: 4");
  EXPECT_EQ(target.fmt_debug(), before);
  // A factor the environment no longer holds, met inside the stores, is reported as missing;
  // the operand stays as it was.
  Expression stale = Build(f.env, 2.0).lin(f.z, 1.0);
  const Expression stale_before = stale;
  EXPECT_EQ(stale.mul_var(f.x).error().display(), "variable does not exist: 4");
  EXPECT_EQ(stale.mul_assign(Build(f.env).lin(f.x, 1.0)).error().display(),
            "variable does not exist: 4");
  EXPECT_EQ(stale.pow_assign(3).error().display(), "variable does not exist: 4");
  EXPECT_TRUE(stale.is_equal(stale_before).value());
  // A constant factor needs no reduction, so it reads no variable.
  ASSERT_TRUE(stale.mul_assign(Build(f.env, 3.0)));
  // mul_monomial with the removed index 4 throws InternalFailure instead of returning an error.
  EXPECT_THROW((void)f.x.mul_monomial({4, 1}, 1.0), InternalFailure);
}

// Powers of a variable are built as their one term, in time linear in the exponent.
TEST(ProductTest, VariablePowersDirectly) {
  // Each power of a variable must match mul_var repeated n - 1 times starting from 1 * v.
  Fixture f;
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{7}, uint64_t{40}}) {
    for (const VarRef* v : {&f.x, &f.nx, &f.s, &f.z, &f.r}) {
      SCOPED_TRACE(n);
      Expression loop = v->mul_scalar(1.0).value();
      for (uint64_t k = 1; k < n; ++k) ASSERT_TRUE(loop.mul_var(*v));
      EXPECT_EQ(stores(v->pow(n).value()), stores(loop));
    }
  }
  // z^1,000,000 is a single higher-order term whose key lists index 4 a million times: a million
  // single digits and 999,999 separators, so 2,000,000 - 1 characters.
  const Expression big = f.z.pow(1'000'000).value();
  const auto& [key, c] = *big.higher_order->entries.begin();
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(key.size(), 2'000'000u - 1);
  EXPECT_EQ(HigherOrderKey::parse(key), std::vector<uint32_t>(1'000'000, f.z.idx()));
  // z^1,000,000,000 is rejected as too large to store, while x^1,000,000,000 reduces to one linear
  // term and succeeds.
  EXPECT_EQ(f.z.pow(1'000'000'000).error().display(),
            "unsupported operation: a term of degree 1000000000 is too large to store");
  EXPECT_EQ(f.x.pow(1'000'000'000).value().linear.biases.size(), 1u);
}

TEST(ProductTest, TermListsAndDirectReductions) {
  Fixture f;
  // z times the factors 4 and 5 gives the indices 4, 4, 5 in first-occurrence order, a
  // higher-order term. s times 2 and 3 reduces to a linear term, and s times 2 to a constant
  // keeping the coefficient 7; x times 6 and 1 gets coefficient 0, x times 6 alone is a constant
  // term, and z times 4 stays quadratic.
  const Term t = f.z.mul_monomial({4, 5}, 2.0);
  EXPECT_EQ(t.kind, Term::Kind::HigherOrder);
  EXPECT_EQ(t.indices, (std::vector<uint32_t>{4, 4, 5}));  // first-occurrence order
  EXPECT_EQ(f.s.mul_monomial({2, 3}, 2.0).kind, Term::Kind::Linear);
  EXPECT_EQ(f.s.mul_monomial({2}, 7.0).coefficient, 7.0);
  EXPECT_EQ(f.x.mul_monomial({6, 1}, 7.0).coefficient, 0.0);
  EXPECT_EQ(f.x.mul_linear_term(6, 7.0).kind, Term::Kind::Constant);
  EXPECT_EQ(f.z.mul_linear_term(4, 7.0).kind, Term::Kind::Quadratic);
  const Expression e =
      Build(f.env, 2.0).lin(f.x, 1.0).quad(f.z, f.r, 0.0).higher({f.z, f.z, f.z}, 3.0);
  // e scaled by 2 yields three terms, the first the offset 2 * 2 = 4 and the last the cubic entry
  // 3 * 2 = 6.
  const auto terms = e.scaled_terms(2.0);
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].coefficient, 4.0);
  EXPECT_EQ(terms[2].coefficient, 6.0);
  // A zero higher-order term lands in a present store as a stored zero, and not in an absent one.
  Expression absent(f.env);
  absent.add_terms({Term::higher_order({4, 4, 4}, 0.0), Term::quadratic(0, 1, 0.0)});
  EXPECT_FALSE(absent.higher_order.has_value());
  EXPECT_FALSE(absent.quadratic.has_value());
  // Into a present higher-order store the zero lands as a stored entry; the constant joins the
  // offset and the linear term joins the linear store.
  Expression present = Build(f.env).empty_higher();
  present.add_terms(
      {Term::higher_order({4, 4, 4}, 0.0), Term::constant(1.5), Term::linear(0, 2.0)});
  EXPECT_EQ(
      stores(present),
      "offset: 1.5, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 2.0 }]) }, "
      "quadratic: None, higher_order: Some(HigherOrder { entries: {\"4-4-4\": 0.0} })");
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST(ProductTest, InterruptedProductsLeaveTheirOperandsUnchanged) {
  testing::Fixture f;
  EnvHandle env = Environment::create();
  std::vector<VarRef> vs;
  for (int i = 0; i < 300; ++i)
    vs.push_back(
        Environment::add_variable(env, "v" + std::to_string(i), Vtype::Integer, std::nullopt)
            .value());
  // 300 integer variables with distinct nonzero biases make products large enough to be polled.
  Expression e(env, 1.0);
  for (const VarRef& v : vs) e.linear.add_term(v.idx(), 0.5 + v.idx());
  const std::string before = e.fmt_debug();
  // Under InterruptAfter with 1 or 3, mul_assign and pow_assign each fail as Interrupted, and e's
  // text is unchanged.
  for (const int polls : {1, 3}) {
    SCOPED_TRACE(polls);
    testing::InterruptAfter stop(polls);
    EXPECT_EQ(e.mul_assign(e).error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(e.pow_assign(5).error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(e.fmt_debug(), before);
  }
  {
    // Walks of one term each: polled once the first interval of steps has passed.
    for (int i = 300; i < 5000; ++i)
      vs.push_back(
          Environment::add_variable(env, "v" + std::to_string(i), Vtype::Integer, std::nullopt)
              .value());
    // With 5,000 terms a walk over them reaches the poll interval, so mul_var and substitute each
    // stop and wide keeps its text.
    Expression wide(env, 1.0);
    for (const VarRef& v : vs) wide.linear.add_term(v.idx(), 0.5 + v.idx());
    const std::string wide_before = wide.fmt_debug();
    testing::InterruptAfter stop(1);
    EXPECT_EQ(wide.mul_var(vs[3]).error().display(), "interrupted");
    EXPECT_EQ(wide.substitute(vs[3], e).error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(wide.fmt_debug(), wide_before);
  }
  {
    // Shorter than the interval: never asked.
    testing::InterruptAfter stop(1);
    // times_var over e's 300 terms stays under the interval, so the count left is still 1.
    EXPECT_TRUE(e.times_var(vs[3]).has_value());
    EXPECT_EQ(testing::InterruptAfter::left(), 1);
  }
  // Without a request the same calls run through.
  testing::InterruptAfter never(1 << 30);
  ASSERT_TRUE(e.pow_assign(2));
  EXPECT_EQ(e.degree().value(), 2u);
}

}  // namespace
}  // namespace ov
