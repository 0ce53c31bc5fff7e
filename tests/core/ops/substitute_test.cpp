// Substitution, derivative and separation.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../environment/fixture.hpp"
#include "../large_inputs.hpp"
#include "core/expression/expression.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

TEST(SubstituteTest, Table) {
  Fixture f;
  struct Case {
    const char* label;
    Expression e;
    VarRef target;
    Expression replacement;
    Expression expected;
  };
  // Worked: (y + 1)(y + 1) = y·y + 2y + 1 gives 3y + 1 once y·y reduces to y; 3st with s = 1 - 2x
  // gives 3t - 6xt; x·y with y replaced by its twin's term is x times its twin, which is zero.
  const Case cases[] = {
      {"spin s by 1 - 2x in 3st", Build(f.env).quad(f.s, f.t, 3.0), f.s,
       Build(f.env, 1.0).lin(f.x, -2.0), Build(f.env).lin(f.t, 3.0).quad(f.x, f.t, -6.0)},
      {"z by y + 1 in z*z", Build(f.env).quad(f.z, f.z, 1.0), f.z, Build(f.env, 1.0).lin(f.y, 1.0),
       Build(f.env, 1.0).lin(f.y, 3.0)},
      {"x by y + z in x*y", Build(f.env).quad(f.x, f.y, 1.0), f.x,
       Build(f.env).lin(f.y, 1.0).lin(f.z, 1.0), Build(f.env).lin(f.y, 1.0).quad(f.y, f.z, 1.0)},
      {"x by x + 1 in x*y", Build(f.env).quad(f.x, f.y, 1.0), f.x, Build(f.env, 1.0).lin(f.x, 1.0),
       Build(f.env).lin(f.y, 1.0).quad(f.x, f.y, 1.0)},
      {"linear and offset", Build(f.env, 5.0).lin(f.z, 2.0).lin(f.r, 1.0), f.z,
       Build(f.env, 1.0).lin(f.s, 3.0), Build(f.env, 7.0).lin(f.s, 6.0).lin(f.r, 1.0)},
      {"higher order with target", Build(f.env).higher({f.z, f.z, f.r}, 2.0), f.z,
       Build(f.env).lin(f.s, 1.0), Build(f.env).lin(f.r, 2.0)},
      {"higher order without target", Build(f.env).higher({f.z, f.z, f.r}, 2.0), f.x, Build(f.env),
       Build(f.env).higher({f.z, f.z, f.r}, 2.0)},
      {"twin in replacement", Build(f.env).quad(f.x, f.y, 1.0), f.y, Build(f.env).lin(f.nx, 1.0),
       Build(f.env)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = c.e.substitute(c.target, c.replacement);
    ASSERT_TRUE(got.has_value()) << got.error().display();
    EXPECT_TRUE(got->is_equal(c.expected).value()) << got->fmt_debug();
  }
}

// The substitute rebuilds the stores even though z is absent.
TEST(SubstituteTest, AbsentTargetRebuildsWithoutZeros) {
  Fixture f;
  const Expression e = Build(f.env, 1.0)
                           .lin(f.x, 1.0)
                           .lin(f.y, 1.0)
                           .lin(f.y, -1.0)
                           .quad(f.s, f.t, 0.0)
                           .empty_higher();
  // The result keeps offset 1.0 and the one x term, but drops the cancelled y term, the zero
  // quadratic entry and the empty higher-order store.
  const Expression got = e.substitute(f.z, Build(f.env, 4.0)).value();
  EXPECT_EQ(
      stores(got),
      "offset: 1.0, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 1.0 }]) }, "
      "quadratic: None, higher_order: None");
  // Values still match the original, so only zeros and empty stores were dropped.
  EXPECT_TRUE(e.equal_contents(got).value());
}

TEST(SubstituteTest, Errors) {
  Fixture f;
  Fixture g;
  const Expression e = Build(f.env).quad(f.x, f.z, 1.0);
  // A mix of environments fails whether it sits in the target or in the replacement.
  EXPECT_EQ(e.substitute(f.x, Build(g.env)).error().display(),
            "different environments encountered");
  EXPECT_EQ(e.substitute(g.x, Build(f.env)).error().display(),
            "different environments encountered");
  // The target r is missing from `e`, yet its own removal from the environment is still reported.
  f.env.write()->remove_variable(5);
  EXPECT_EQ(e.substitute(f.r, Build(f.env)).error().display(), "variable does not exist: 5");
  // The other factor of a pair holding the target is checked.
  f.env.write()->remove_variable(4);
  // x·z holds the target x, and its other factor, index 4, is found missing during the rewrite of
  // that pair.
  EXPECT_EQ(e.substitute(f.x, Build(f.env).lin(f.y, 1.0)).error().display(),
            "variable does not exist: 4");
}

TEST(DerivativeTest, Table) {
  Fixture f;
  struct Case {
    const char* label;
    Expression e;
    uint32_t by;
    Expression expected;
  };
  // Worked: d/dz of 3xyzz is 3·2·xyz = 6xyz; d/dz of z^3 is 3zz; the index is the variable's, as
  // in 4 for z and 0 for x.
  const Case cases[] = {
      {"5zz by z counts both factors", Build(f.env).quad(f.z, f.z, 5.0), 4,
       Build(f.env).lin(f.z, 10.0)},
      {"2xy + 3x by x", Build(f.env, 9.0).lin(f.x, 3.0).quad(f.x, f.y, 2.0), 0,
       Build(f.env, 3.0).lin(f.y, 2.0)},
      {"by an absent variable",
       Build(f.env, 9.0).lin(f.x, 3.0).quad(f.x, f.y, 2.0).higher({f.z, f.z, f.z}, 1.0), 5,
       Build(f.env)},
      {"c*x*y*z*z by z", Build(f.env).higher({f.x, f.y, f.z, f.z}, 3.0), 4,
       Build(f.env).higher({f.x, f.y, f.z}, 6.0)},
      {"c*x*y*z*z by x", Build(f.env).higher({f.x, f.y, f.z, f.z}, 3.0), 0,
       Build(f.env).higher({f.y, f.z, f.z}, 3.0)},
      {"c*x*z*z by z", Build(f.env).higher({f.x, f.z, f.z}, 3.0), 4,
       Build(f.env).quad(f.x, f.z, 6.0)},
      {"z^3 by z", Build(f.env).higher({f.z, f.z, f.z}, 1.0), 4, Build(f.env).quad(f.z, f.z, 3.0)},
      {"pair on both sides", Build(f.env).quad(f.z, f.r, 2.0).quad(f.x, f.r, 1.0), 5,
       Build(f.env).lin(f.z, 2.0).lin(f.x, 1.0)},
      {"cancelling quadratic results drop the store",
       Build(f.env).higher({f.x, f.y, f.z}, 1.0).higher({f.x, f.y, f.r}, 1.0), 0,
       Build(f.env).quad(f.y, f.z, 1.0).quad(f.y, f.r, 1.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Expression got = c.e.derivative(c.by).value();
    EXPECT_TRUE(got.is_equal(c.expected).value()) << got.fmt_debug();
    EXPECT_EQ(stores(got), stores(c.expected));
  }
  Expression cancel = Build(f.env).higher({f.x, f.y, f.z}, 1.0).higher({f.x, f.y, f.r}, 1.0);
  // Adds -x·y·y·z, whose x-derivative -y·y·z reduces to -y·z and cancels the y·z from x·y·z,
  // leaving only y·r.
  cancel.higher_order->entry(std::vector<uint32_t>{0, 1, 1, 4}) +=
      -1.0;  // x*y*y*z: also y*z after x
  const Expression got = cancel.derivative(0).value();
  // With y·r still nonzero, the quadratic store must stay present.
  EXPECT_TRUE(got.quadratic.has_value());  // y*r remains nonzero
}

TEST(SeparateTest, Table) {
  Fixture f;
  const Expression e = Build(f.env, 4.0)
                           .lin(f.z, 1.0)
                           .lin(f.s, 1.0)
                           .lin(f.s, -1.0)
                           .quad(f.x, f.y, 1.0)
                           .quad(f.y, f.z, 1.0)
                           .higher({f.x, f.z, f.z}, 2.0);
  struct Case {
    const char* label;
    std::vector<VarRef> by;
    Expression with;
    Expression rest;
  };
  // `with` takes every term holding any listed variable and `rest` keeps the others and the
  // offset. The cancelled s term is dropped from both, and an empty or duplicated list acts as no
  // list or a single entry.
  const Case cases[] = {
      {"empty list",
       {},
       Build(f.env),
       Build(f.env, 4.0)
           .lin(f.z, 1.0)
           .quad(f.x, f.y, 1.0)
           .quad(f.y, f.z, 1.0)
           .higher({f.x, f.z, f.z}, 2.0)},
      {"by x",
       {f.x},
       Build(f.env).quad(f.x, f.y, 1.0).higher({f.x, f.z, f.z}, 2.0),
       Build(f.env, 4.0).lin(f.z, 1.0).quad(f.y, f.z, 1.0)},
      {"by y",
       {f.y},
       Build(f.env).quad(f.x, f.y, 1.0).quad(f.y, f.z, 1.0),
       Build(f.env, 4.0).lin(f.z, 1.0).higher({f.x, f.z, f.z}, 2.0)},
      {"by y twice",
       {f.y, f.y},
       Build(f.env).quad(f.x, f.y, 1.0).quad(f.y, f.z, 1.0),
       Build(f.env, 4.0).lin(f.z, 1.0).higher({f.x, f.z, f.z}, 2.0)},
      {"by z",
       {f.z},
       Build(f.env).lin(f.z, 1.0).quad(f.y, f.z, 1.0).higher({f.x, f.z, f.z}, 2.0),
       Build(f.env, 4.0).quad(f.x, f.y, 1.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = e.separate(c.by);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->first.is_equal(c.with).value()) << got->first.fmt_debug();
    EXPECT_TRUE(got->second.is_equal(c.rest).value()) << got->second.fmt_debug();
    EXPECT_EQ(stores(got->first), stores(c.with));
    EXPECT_EQ(stores(got->second), stores(c.rest));
  }
}

// The f.z removal makes index 4 missing, yet the mixed list reports environments first, so every
// listed variable's environment is checked before any existence check.
TEST(SeparateTest, ChecksEnvironmentsFirst) {
  Fixture f;
  Fixture g;
  const Expression e = Build(f.env).lin(f.x, 1.0);
  f.env.write()->remove_variable(4);
  const std::vector<VarRef> mixed = {f.z, g.x};
  EXPECT_EQ(e.separate(mixed).error().display(), "different environments encountered");
  const std::vector<VarRef> missing = {f.x, f.z};
  EXPECT_EQ(e.separate(missing).error().display(), "variable does not exist: 4");
}

// 40^3 cubic terms over three groups of 40 binaries, one factor from each, some of them zero.
struct Cubic {
  EnvHandle env = Environment::create();
  std::vector<uint32_t> x = testing::add_variables(env, 120, Vtype::Binary);
  Expression e{env};

  Cubic() {
    HigherOrder& h = e.higher_order.emplace();
    for (uint32_t i = 0; i < 40; ++i) {
      for (uint32_t j = 0; j < 40; ++j) {
        for (uint32_t k = 0; k < 40; ++k) {
          const uint32_t factors[] = {x[i], x[40 + j], x[80 + k]};
          // The coefficient (i + j + k) mod 5, minus 1, lies in -1..3. It is zero when the
          // remainder is 1, so about one term in five holds zero.
          h.entry(factors) += (i + j + k) % 5 - 1.0;
        }
      }
    }
  }
};

// A result of tens of thousands of higher-order terms is stored at once, in the order and
// buckets that storing its terms one at a time gives: a term without the target as it is, one
// with it as the product that replaces it (here the target's place taken by another binary of its
// group, so that nothing reduces).
TEST(SubstituteTest, ALargeResultHasTheLayoutOfTermsStoredOneAtATime) {
  const Cubic cubic;
  const uint32_t t = cubic.x[0];
  const uint32_t by = cubic.x[1];
  Expression expected(cubic.env);
  HigherOrder& terms = expected.higher_order.emplace();
  // The expected result skips zero entries. It replaces x[0] with x[1] in every key, so those
  // terms merge into existing x[1] keys and their coefficients add.
  for (const auto& [key, c] : cubic.e.higher_order->entries) {
    if (c == 0.0) continue;
    std::vector<uint32_t> factors = HigherOrderKey::parse(key);
    std::replace(factors.begin(), factors.end(), t, by);
    terms.entry(factors) += c;
  }
  // The check guarantees more than 2^14 terms, so the result is a large one, as the test name
  // requires.
  ASSERT_GT(terms.entries.size(), size_t{1} << 14);
  Expression replacement(cubic.env);
  replacement.linear.add_term(by, 1.0);
  const Expression got = cubic.e.substitute(VarRef(cubic.env, t), replacement).value();
  EXPECT_TRUE(stores(got) == stores(expected));
  // Equal bucket counts show the same layout, not only the same contents.
  EXPECT_EQ(got.higher_order->entries.bucket_count(), terms.entries.bucket_count());
}

// Sides of tens of thousands of higher-order terms are stored at once, in the order and buckets
// that storing their terms one at a time gives.
TEST(SeparateTest, LargeSidesHaveTheLayoutOfTermsStoredOneAtATime) {
  const Cubic cubic;
  const EnvHandle& env = cubic.env;
  const std::vector<uint32_t>& x = cubic.x;
  const Expression& e = cubic.e;
  const HigherOrder& h = *e.higher_order;
  std::vector<VarRef> chosen;
  for (uint32_t i = 0; i < 20; ++i) chosen.emplace_back(env, x[i]);
  Expression with(env);
  Expression rest(env);
  HigherOrder& with_terms = with.higher_order.emplace();
  HigherOrder& rest_terms = rest.higher_order.emplace();
  for (const auto& [key, c] : h.entries) {
    if (c == 0.0) continue;
    // A term holds a chosen variable only through its first-group factor. That factor is the key's
    // first index, and it lies below x[20] exactly when it is x[0..19].
    const bool chosen_one = HigherOrderKey::parse(key).front() < x[20];
    (chosen_one ? with_terms : rest_terms).entry_by_key(key) += c;
  }
  // With one factor from x[0..19], each side has 20·40·40 = 32000 terms before zeros are dropped,
  // well above 2^14.
  ASSERT_GT(with_terms.entries.size(), size_t{1} << 14);
  ASSERT_GT(rest_terms.entries.size(), size_t{1} << 14);
  const auto got = e.separate(chosen).value();
  EXPECT_TRUE(stores(got.first) == stores(with));
  EXPECT_TRUE(stores(got.second) == stores(rest));
  EXPECT_EQ(got.first.higher_order->entries.bucket_count(), with_terms.entries.bucket_count());
  EXPECT_EQ(got.second.higher_order->entries.bucket_count(), rest_terms.entries.bucket_count());
}

}  // namespace
}  // namespace ov
