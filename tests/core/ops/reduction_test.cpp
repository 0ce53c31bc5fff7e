// Reduction of term products: the counting of factor lists in any order, long products and
// their interrupt polls.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"
#include "core/ops/reduction.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

std::vector<Factor> factors(const EnvHandle& env, const std::vector<VarRef>& vs) {
  const auto guard = env.read();
  std::vector<Factor> out;
  for (const VarRef& v : vs) out.push_back(factor_of(*guard, v.idx()).value());
  return out;
}

// The product of the two lists by the sink, added to an expression holding `start`.
Expression by_sink(const EnvHandle& env, const Expression& start, const std::vector<VarRef>& a,
                   const std::vector<VarRef>& b, double c) {
  Expression out = start;
  const auto fa = factors(env, a);
  const auto fb = factors(env, b);
  ProductSink(out).add_product(fa, fb, c);
  return out;
}

// The same product by the reference rule: the first factor times the monomial of the others.
Expression by_monomial(const EnvHandle& env, const Expression& start, const std::vector<VarRef>& a,
                       const std::vector<VarRef>& b, double c) {
  std::vector<uint32_t> rest;
  for (size_t k = 1; k < a.size(); ++k) rest.push_back(a[k].idx());
  for (const VarRef& v : b) rest.push_back(v.idx());
  Expression out = start;
  out.add_terms({Reducer(env).mul_monomial(a[0].idx(), rest, c)});
  return out;
}

// Flat terms by hand: `linear` terms of one factor, then `quadratic` of two, then `higher` of
// three, over variables numbered from `first` on, each term's factors new ones while `fresh`,
// else the first variables again.
FlatTerms flat(size_t linear, size_t quadratic, size_t higher, uint32_t first, bool fresh) {
  FlatTerms t;
  uint32_t next = first;
  t.starts.push_back(0);
  const auto add = [&](size_t terms, size_t length) {
    for (size_t k = 0; k < terms; ++k) {
      for (size_t i = 0; i < length; ++i)
        t.factors.push_back(
            Factor{fresh ? next++ : first + static_cast<uint32_t>(i), 0, Vtype::Real, false});
      t.coefficients.push_back(1.0);
      t.starts.push_back(static_cast<uint32_t>(t.factors.size()));
    }
  };
  add(linear, 1);
  t.linear_end = t.size();
  add(quadratic, 2);
  t.quadratic_end = t.size();
  add(higher, 3);
  return t;
}

// The room is the number of terms that can make a higher-order term, bounded by the monomials
// over the variables held and by 2^26; below 2^14 it is none.
TEST(ReductionTest, HigherOrderRoomOfProducts) {
  struct Case {
    const char* label;
    FlatTerms a, b;
    size_t room;
  };
  const Case cases[] = {
      {"linear times linear makes none", flat(1000, 0, 0, 0, true), flat(1000, 0, 0, 2000, true),
       0},
      {"few pairs", flat(0, 100, 0, 0, true), flat(100, 0, 0, 500, true), 0},
      {"pairs bound it", flat(0, 22500, 0, 0, true), flat(150, 0, 0, 100000, true), 3375000},
      // Two variables, degree 4: 4 + 5 monomials.
      {"monomials bound it", flat(0, 200, 0, 0, false), flat(0, 200, 0, 0, false), 9},
      {"scaled higher-order terms count", flat(0, 0, 20000, 0, true), flat(0, 0, 0, 0, true),
       20000},
      {"at most 2^26", flat(0, 10000, 0, 0, true), flat(0, 10000, 0, 100000, true),
       size_t{1} << 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(higher_order_room(c.a, c.b), c.room);
  }
}

TEST(ReductionTest, ProductsOfFactorListsInAnyOrder) {
  Fixture f;
  struct Case {
    const char* label;
    std::vector<VarRef> a, b;
    Expression expected;
  };
  const std::vector<Case> cases = {
      {"descending sides", {f.z, f.y}, {f.r, f.x}, Build(f.env).higher({f.x, f.y, f.z, f.r}, 2.0)},
      {"repeats across sides", {f.x, f.z}, {f.z, f.x}, Build(f.env).higher({f.x, f.z, f.z}, 2.0)},
      {"binary repeats", {f.y, f.x}, {f.x, f.y}, Build(f.env).quad(f.x, f.y, 2.0)},
      {"integer cube out of order",
       {f.z, f.x},
       {f.z, f.z},
       Build(f.env).higher({f.x, f.z, f.z, f.z}, 2.0)},
      {"spin pair cancels", {f.s, f.t}, {f.s}, Build(f.env).lin(f.t, 2.0)},
      {"spin squares to one", {f.s, f.t}, {f.t, f.s}, Build(f.env, 2.0)},
      {"twin in one side", {f.nx, f.y, f.x}, {f.z}, Build(f.env)},
      {"twin across sides, twin first", {f.nx, f.y}, {f.x, f.z}, Build(f.env)},
      {"twin across sides, twin last", {f.x, f.y}, {f.z, f.nx}, Build(f.env)},
      {"inverted idempotent", {f.nx, f.y}, {f.nx, f.z}, Build(f.env).higher({f.nx, f.y, f.z}, 2.0)},
      {"empty side", {}, {f.r, f.r, f.z}, Build(f.env).higher({f.r, f.r, f.z}, 2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Expression got = by_sink(f.env, Expression(f.env), c.a, c.b, 2.0);
    EXPECT_TRUE(got.is_equal(c.expected).value()) << got.fmt_debug();
    EXPECT_EQ(stores(got), stores(c.expected));
  }
}

// Two linear factors, in both orders, into an empty expression and into one already holding a
// quadratic store: the same stores as the general sink path (by the reference rule), and a new
// store's one row holds room for its one entry only.
TEST(ReductionTest, ProductsOfTwoLinearFactors) {
  Fixture f;
  const VarRef w = f.add("w", Vtype::Binary);
  struct Case {
    const char* label;
    VarRef v, w;
  };
  const std::vector<Case> cases = {
      {"distinct binaries", f.x, f.y},
      {"distinct, descending", f.y, f.x},
      {"binary squared", f.x, f.x},
      {"spin squared", f.s, f.s},
      {"integer squared", f.z, f.z},
      {"real squared", f.r, f.r},
      {"twin", f.x, f.nx},
      {"twin, reversed", f.nx, f.x},
      {"spin and integer", f.s, f.z},
      {"after the held row", w, f.x},
  };
  Expression held(f.env);
  held.quadratic.emplace().entry(f.x.idx(), f.y.idx()) = 0.5;
  for (const Case& c : cases) {
    for (const double coefficient : {1.5, 0.0, -2.0}) {
      for (const Expression& start : {Expression(f.env), held}) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(coefficient));
        Expression got = start;
        const auto fv = factors(f.env, {c.v});
        const auto fw = factors(f.env, {c.w});
        add_linear_product(got, fv[0], fw[0], coefficient);
        const Expression expected = by_monomial(f.env, start, {c.v}, {c.w}, coefficient);
        EXPECT_TRUE(got.is_equal(expected).value()) << got.fmt_debug() << "\n"
                                                    << expected.fmt_debug();
        EXPECT_EQ(stores(got), stores(expected));
        if (got.quadratic && !start.quadratic) {
          EXPECT_EQ(got.quadratic->adj.begin()->neighborhood.terms.capacity(), 1u);
        }
      }
    }
  }
}

// Random factor lists, sides ascending or shuffled, into an empty expression and into one whose
// stores already hold the term: the sink agrees with the reference rule, stored zeros and store
// presence included.
TEST(ReductionTest, AgreesWithTheMonomialRule) {
  Fixture f;
  std::vector<VarRef> pool = {f.x, f.y, f.s, f.t, f.z, f.r, f.nx};
  for (int k = 0; k < 6; ++k) {
    const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer};
    pool.push_back(f.add(("v" + std::to_string(k)).c_str(), types[k % 3]));
  }
  pool.push_back(pool[7].invert().value());  // the twin of the first binary added
  std::mt19937 rng(5);
  const auto pick = [&](size_t n, bool ascending) {
    std::vector<VarRef> out;
    for (size_t k = 0; k < n; ++k) out.push_back(pool[rng() % pool.size()]);
    if (ascending)
      std::sort(out.begin(), out.end(),
                [](const VarRef& p, const VarRef& q) { return p.idx() < q.idx(); });
    return out;
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const auto a = pick(1 + rng() % 4, round % 2 == 0);
    const auto b = pick(1 + rng() % 5, round % 3 != 0);
    const double c = round % 7 == 0 ? 0.0 : 0.25 + round;
    for (const Expression& start :
         {Expression(f.env), by_monomial(f.env, Expression(f.env), a, b, -c)}) {
      const Expression got = by_sink(f.env, start, a, b, c);
      const Expression expected = by_monomial(f.env, start, a, b, c);
      EXPECT_TRUE(got.is_equal(expected).value()) << got.fmt_debug() << "\n"
                                                  << expected.fmt_debug();
      EXPECT_EQ(stores(got), stores(expected));
    }
  }
}

// A higher-order entry times a variable, from the key text: the splice of plain keys and the
// general path for every other text agree with the reference rule.
TEST(ReductionTest, KeyTimesVariable) {
  Fixture f;
  const VarRef w = f.add("w", Vtype::Binary);
  const VarRef ny = f.y.invert().value();
  const auto key = [](std::initializer_list<VarRef> vs) {
    std::vector<uint32_t> idx;
    for (const VarRef& v : vs) idx.push_back(v.idx());
    return HigherOrderKey::from_indices(idx);
  };
  const auto text = [](const VarRef& v) { return std::to_string(v.idx()); };
  struct Case {
    std::string key;
    VarRef v;
  };
  const std::vector<Case> cases = {
      {key({f.x, f.s, f.r}), w},                                 // w after every factor
      {key({f.s, f.z, w}), f.x},                                 // x before every factor
      {key({f.x, f.r, w}), f.t},                                 // in the middle
      {key({f.x, f.r, w}), f.x},                                 // binary already there
      {key({f.z, f.z, w}), f.z},                                 // integer powers kept
      {key({f.x, f.z, f.r}), f.r},                               // real squared
      {key({f.s, f.t, w}), f.s},                                 // spin squares to one
      {key({f.x, f.x, w}), f.r},                                 // stored binary repeat reduces
      {key({f.nx, f.x, w}), f.r},                                // stored twin pair: zero
      {key({f.x, f.r, w}), f.nx},                                // twin of a factor: zero
      {key({f.y, f.r, w}), f.nx},                                // a factor with a twin elsewhere
      {key({ny, f.r, w}), f.s},                                  // a twin not in the product
      {key({f.r, w}), f.z},                                      // two factors only
      {text(w) + "-" + text(f.x) + "-" + text(f.r), f.z},        // not ascending
      {"+" + text(f.x) + "-" + text(f.r) + "-" + text(w), f.z},  // sign
      {"0" + text(f.r) + "-" + text(w) + "-" + text(w), f.z},    // leading zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " * " + text(c.v));
    Expression got(f.env);
    {
      const auto env = f.env.read();
      const Factor fv = factor_of(*env, c.v.idx()).value();
      ASSERT_TRUE(ProductSink(got).add_key_product(*env, c.key, fv, 1.5));
    }
    Expression expected(f.env);
    expected.add_terms({Reducer(f.env).mul_monomial(c.v.idx(), HigherOrderKey::parse(c.key), 1.5)});
    EXPECT_TRUE(got.is_equal(expected).value()) << got.fmt_debug() << "\n" << expected.fmt_debug();
    EXPECT_EQ(stores(got), stores(expected));
    if (got.higher_order && expected.higher_order) {
      EXPECT_EQ(got.higher_order->entries.begin()->first,
                expected.higher_order->entries.begin()->first);
    }
  }
  // A factor the environment lacks is reported by its index, and nothing is added.
  Expression got(f.env);
  const auto env = f.env.read();
  const Factor fv = factor_of(*env, f.x.idx()).value();
  const Status missing = ProductSink(got).add_key_product(*env, "1-2-999", fv, 1.5);
  EXPECT_EQ(missing.error().display(), "variable does not exist: 999");
  EXPECT_EQ(stores(got), stores(Expression(f.env)));
}

// Indices of every length, in a table with gaps: the same splice as for small ones.
TEST(ReductionTest, KeyTimesVariableWithIndicesOfEveryLength) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> indices = {0,      7,       98,       765,       4321,       54321,
                                         654321, 7654321, 87654321, 987654321, 4294967295u};
  {
    auto guard = env.write();
    for (const uint32_t idx : indices) {
      const Vtype vtype = idx % 2 == 0 ? Vtype::Binary : Vtype::Integer;
      ASSERT_TRUE(
          guard->insert_variable(idx, Variable{Bounds{Bound::finite(0.0), Bound::finite(1.0)},
                                               "v" + std::to_string(idx), std::nullopt, vtype}));
    }
  }
  for (size_t skip = 0; skip < indices.size(); ++skip) {
    // Every index but one in the key, then that one and a repeat of each kind as the factor.
    std::vector<uint32_t> rest;
    for (size_t k = 0; k < indices.size(); ++k)
      if (k != skip) rest.push_back(indices[k]);
    const std::string key = HigherOrderKey::from_indices(rest);
    for (const uint32_t v : {indices[skip], indices[(skip + 1) % indices.size()]}) {
      SCOPED_TRACE(key + " * " + std::to_string(v));
      Expression got(env);
      {
        const auto guard = env.read();
        const Factor fv = factor_of(*guard, v).value();
        ASSERT_TRUE(ProductSink(got).add_key_product(*guard, key, fv, 1.5));
      }
      Expression expected(env);
      expected.add_terms({Reducer(env).mul_monomial(v, HigherOrderKey::parse(key), 1.5)});
      EXPECT_EQ(stores(got), stores(expected));
    }
  }
}

struct LongProduct {
  EnvHandle env = Environment::create();
  std::vector<VarRef> vs;

  explicit LongProduct(size_t n, Vtype vtype = Vtype::Binary) {
    for (size_t k = 0; k < n; ++k)
      vs.push_back(
          Environment::add_variable(env, "v" + std::to_string(k), vtype, std::nullopt).value());
  }
  // 1.5 * v0 * v1 * ... in steps of `mul_var`.
  Expression product() const {
    Expression e(env);
    e.linear.add_term(vs[0].idx(), 1.5);
    for (size_t k = 1; k < vs.size(); ++k) EXPECT_TRUE(e.mul_var(vs[k]));
    return e;
  }
  std::string key() const {
    std::vector<uint32_t> idx;
    for (const VarRef& v : vs) idx.push_back(v.idx());
    return HigherOrderKey::from_indices(idx);
  }
};

TEST(ReductionTest, LongProductsKeepOneTerm) {
  LongProduct p(1500);
  Expression e = p.product();
  ASSERT_TRUE(e.higher_order.has_value());
  ASSERT_EQ(e.higher_order->entries.size(), 1u);
  EXPECT_EQ(e.higher_order->entries.begin()->first, p.key());
  EXPECT_EQ(e.higher_order->entries.begin()->second, 1.5);
  // Factors already present change nothing for binaries; the twin of one makes it zero.
  Expression again = e;
  ASSERT_TRUE(again.mul_var(p.vs[1234]));
  EXPECT_TRUE(again.is_equal(e).value());
  ASSERT_TRUE(e.mul_var(p.vs[700].invert().value()));
  EXPECT_TRUE(e.is_equal(Expression(p.env)).value());
  EXPECT_EQ(stores(e), stores(Expression(p.env)));

  // The product of expressions reaches the same value.
  const LongProduct r(400);
  Expression by_expressions(r.env);
  by_expressions.linear.add_term(r.vs[0].idx(), 1.5);
  for (size_t k = 1; k < r.vs.size(); ++k) {
    Expression factor(r.env);
    factor.linear.add_term(r.vs[k].idx(), 1.0);
    ASSERT_TRUE(by_expressions.mul_assign(factor));
  }
  EXPECT_TRUE(by_expressions.is_equal(r.product()).value());

  // Integer factors keep their powers, in the middle of the key too.
  LongProduct q(600, Vtype::Integer);
  Expression z = q.product();
  ASSERT_TRUE(z.mul_var(q.vs[500]));
  std::vector<uint32_t> idx;
  for (const VarRef& v : q.vs) idx.push_back(v.idx());
  idx.push_back(q.vs[500].idx());
  EXPECT_EQ(z.higher_order->entries.begin()->first, HigherOrderKey::from_indices(idx));
}

TEST(ReductionTest, OneLongTermPollsTheInterruptHook) {
  LongProduct p(5000);
  Expression e(p.env);
  e.higher_order.emplace().entry_by_key(p.key()) = 1.5;
  const std::string before = e.fmt_debug();
  const VarRef extra =
      Environment::add_variable(p.env, "extra", Vtype::Binary, std::nullopt).value();
  Expression factor(p.env);
  factor.linear.add_term(extra.idx(), 1.0);
  {
    testing::InterruptAfter stop(1);
    EXPECT_EQ(e.mul_var(extra).error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(e.mul_assign(factor).error().kind(), ErrorKind::Interrupted);
    EXPECT_EQ(e.fmt_debug(), before);
  }
  testing::InterruptAfter never(1 << 30);
  ASSERT_TRUE(e.mul_assign(factor));
  EXPECT_EQ(e.degree().value(), 5001u);
}

}  // namespace
}  // namespace ov
