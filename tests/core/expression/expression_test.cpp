// Expression access: variable counts, degree, walks, exact and content equality, Debug text.
#include "core/expression/expression.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "../environment/fixture.hpp"
#include "base/panic.hpp"
#include "core/expression/iterators.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Collects every index that `next_idx` yields, in walk order, until it returns empty. Unlike
// `walk_ref`, it keeps the inverted twin `~x` (index 6), as the cases below show.
std::vector<uint32_t> walk_idx(const Expression& e) {
  std::vector<uint32_t> out;
  ExprVariables w(e);
  while (auto i = w.next_idx()) out.push_back(*i);
  return out;
}

// `next_ref` gives a result holding an optional reference, and the loop ends on an empty optional.
// The inverted `~x` never shows up here, so this list can be shorter than `walk_idx`'s.
std::vector<uint32_t> walk_ref(const Expression& e) {
  std::vector<uint32_t> out;
  ExprVariables w(e);
  while (auto v = w.next_ref().value()) out.push_back(v->idx());
  return out;
}

TEST(ExpressionAccessTest, CountsDegreesAndWalks) {
  Fixture f;
  struct Case {
    const char* label;
    Expression e;
    size_t num_variables;
    size_t degree;
    std::vector<uint32_t> variables;  // next_idx order
  };
  // The fixture indices these cases rely on are x 0, y 1, s 2, t 3, z 4, r 5 and ~x 6. Stored zero
  // coefficients stay in the stores but are neither counted nor raise the degree: the zero x*y*z
  // term leaves degree 2. `~x` counts as no variable, yet it still gives degree 1.
  const Case cases[] = {
      {"empty", Build(f.env), 0, 0, {}},
      {"constant 5", Build(f.env, 5.0), 0, 0, {}},
      {"only ~x", Build(f.env).lin(f.nx, 1.0), 0, 1, {6}},
      {"x + y - y", Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0).lin(f.y, -1.0), 1, 1, {0}},
      {"x*y with stored zero x*y*z",
       Build(f.env).quad(f.x, f.y, 1.0).higher({f.x, f.y, f.z}, 0.0),
       2,
       2,
       {0, 1}},
      {"x*x", Build(f.env).quad(f.x, f.x, 1.0), 1, 2, {0}},
      {"z*z*z", Build(f.env).higher({f.z, f.z, f.z}, 2.0), 1, 3, {4}},
      {"zero quadratic only", Build(f.env).quad(f.s, f.t, 0.0), 0, 0, {}},
      {"mixed order",
       Build(f.env)
           .lin(f.r, 1.0)
           .quad(f.t, f.y, 2.0)
           .quad(f.s, f.r, 1.0)
           .higher({f.z, f.x, f.z}, 1.0),
       6,
       3,
       {5, 1, 3, 2, 0, 4}},
  };
  // "mixed order" traced: first comes the linear index 5. The quadratic pairs follow row by row,
  // giving 1 and 3 from t*y, then 2 from s*r, with 5 already seen. Last come the higher term's new
  // indices, 0 and 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.e.num_variables().value(), c.num_variables);
    EXPECT_EQ(c.e.degree().value(), c.degree);
    EXPECT_EQ(walk_idx(c.e), c.variables);
  }
}

TEST(ExpressionAccessTest, InvertedBinaryIsSkippedByRefWalks) {
  Fixture f;
  // The index walk is linear terms in index order (5, then 6), then z from the quadratic pair,
  // since 6 was already seen. The reference walk drops 6.
  const Expression e = Build(f.env).lin(f.nx, 1.0).lin(f.r, 1.0).quad(f.nx, f.z, 1.0);
  EXPECT_EQ(walk_idx(e), (std::vector<uint32_t>{5, 6, 4}));
  EXPECT_EQ(walk_ref(e), (std::vector<uint32_t>{5, 4}));
  // `next` returns the first reference (5). `advance` then steps over the two remaining indices,
  // the inverted 6 included, and reports false once it is past the end.
  ExprVariables w(e);
  EXPECT_EQ(w.next()->idx(), 5u);
  EXPECT_TRUE(w.advance());
  EXPECT_TRUE(w.advance());
  EXPECT_FALSE(w.advance());
  std::vector<Vtype> types;
  const Expression mixed = Build(f.env).lin(f.nx, 1.0).lin(f.x, 2.0).lin(f.y, 1.0).lin(f.z, 1.0);
  // Each type is yielded once: x and y give a single Binary, z gives Integer, and ~x gives
  // nothing.
  ExprVtypes vt(mixed);
  while (auto t = vt.next().value()) types.push_back(*t);
  EXPECT_EQ(types, (std::vector<Vtype>{Vtype::Binary, Vtype::Integer}));
  const Expression twin = Build(f.env).lin(f.nx, 1.0);
  // With only the inverted twin, the type walk is empty from its first call.
  ExprVtypes only_twin(twin);
  EXPECT_FALSE(only_twin.next().value().has_value());
}

TEST(ExpressionAccessTest, RemovedVariableIsReportedWhereItIsRead) {
  Fixture f;
  const Expression e = Build(f.env).lin(f.z, 1.0);
  const Expression same = Build(f.env).lin(f.z, 1.0);
  // Removes z (index 4) after both expressions were built from it.
  f.env.write()->remove_variable(4);
  // Calls that look a variable up in the environment fail and name the missing index. Formatting
  // throws instead, because it is meant for diagnostics.
  EXPECT_EQ(e.num_variables().error().display(), "variable does not exist: 4");
  EXPECT_THROW((void)e.fmt_debug(), InternalFailure);  // diagnostics only
  ExprVariables w(e);
  EXPECT_EQ(w.next_ref().error().display(), "variable does not exist: 4");
  ExprVtypes types(e);
  EXPECT_EQ(types.next().error().display(), "variable does not exist: 4");
  EXPECT_EQ(e.equal_contents(same).error().display(), "variable does not exist: 4");
  // `is_equal`, `degree` and the index walk read only stored indices and coefficients, so they
  // still succeed. A bias of 2.0 against 1.0 still makes `is_equal` false.
  EXPECT_TRUE(e.is_equal(same).value());
  EXPECT_FALSE(e.is_equal(Build(f.env).lin(f.z, 2.0)).value());
  EXPECT_EQ(e.degree().value(), 1u);
  EXPECT_EQ(walk_idx(e), (std::vector<uint32_t>{4}));
}

// Lists each term from `ExprTerms` as its indices and coefficient. It also checks that every
// variable refers to the expression's own environment.
std::vector<std::pair<std::vector<uint32_t>, double>> terms_of(const Expression& e) {
  std::vector<std::pair<std::vector<uint32_t>, double>> out;
  ExprTerms terms(e);
  while (auto t = terms.next()) {
    std::vector<uint32_t> idx;
    for (const auto& v : t->variables) {
      EXPECT_TRUE(v.env().same(e.environment));
      idx.push_back(v.idx());
    }
    out.emplace_back(idx, t->coefficient);
  }
  return out;
}

TEST(ExpressionAccessTest, TermWalk) {
  Fixture f;
  using Terms = std::vector<std::pair<std::vector<uint32_t>, double>>;
  // A nonzero offset alone gives one term with no variables. x - x gives none, because a zero
  // linear coefficient and a zero offset are both skipped.
  EXPECT_EQ(terms_of(Build(f.env, 3.0)), (Terms{{{}, 3.0}}));
  EXPECT_EQ(terms_of(Build(f.env).lin(f.x, 1.0).lin(f.x, -1.0)), Terms{});
  const Expression e = Build(f.env, -1.0)
                           .lin(f.z, 2.0)
                           .lin(f.x, 0.0)
                           .quad(f.z, f.s, 3.0)
                           .quad(f.x, f.y, 0.0)
                           .higher({f.z, f.z, f.r}, 4.0)
                           .higher({f.x, f.y, f.z}, 0.0);
  // Zero-coefficient terms are dropped. Linear terms come first, then quadratic, then higher, and
  // the offset comes last. z*s comes out as (2, 4), the smaller index first.
  EXPECT_EQ(terms_of(e), (Terms{{{4}, 2.0}, {{2, 4}, 3.0}, {{4, 4, 5}, 4.0}, {{}, -1.0}}));
  // Skips the stored zero x*y entry, so z*s is its only item. Once exhausted, it keeps returning
  // empty.
  QuadraticTermIter q(e);
  auto item = q.next();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->first.idx(), 2u);
  EXPECT_EQ(item->second.idx(), 4u);
  EXPECT_EQ(item->coefficient, 3.0);
  EXPECT_FALSE(q.next());
  EXPECT_FALSE(q.next());
  // Like the quadratic walker, this yields only the nonzero z*z*r and stays exhausted after it.
  HigherOrderTermIter h(e);
  EXPECT_TRUE(h.next());
  EXPECT_FALSE(h.next());
  EXPECT_FALSE(h.next());
}

TEST(ExpressionEqualityTest, ExactEquality) {
  Fixture f;
  Fixture g;
  struct Case {
    const char* label;
    Expression a;
    Expression b;
    bool equal;
  };
  // Stores are compared as stored within one environment. Signed zero offsets compare equal under
  // ==. A stored zero linear term, or an empty store, differs from having none. Zero quadratic or
  // higher entries count as absent, and a quadratic pair matches in either order. A NaN offset
  // never equals anything.
  const Case cases[] = {
      {"same", Build(f.env, 1.0).lin(f.x, 1.0), Build(f.env, 1.0).lin(f.x, 1.0), true},
      {"offsets differ", Build(f.env, 1.0).lin(f.x, 1.0), Build(f.env, 2.0).lin(f.x, 1.0), false},
      {"zero offsets of both signs", Build(f.env, 0.0), Build(f.env, -0.0), true},
      {"x - x vs empty", Build(f.env).lin(f.x, 1.0).lin(f.x, -1.0), Build(f.env), false},
      {"other environment", Build(f.env).lin(f.x, 1.0), Build(g.env).lin(g.x, 1.0), false},
      {"empty quadratic vs none", Build(f.env).empty_quad(), Build(f.env), false},
      {"empty higher vs none", Build(f.env).empty_higher(), Build(f.env), false},
      {"quadratic zero vs missing", Build(f.env).quad(f.x, f.y, 1.0).quad(f.s, f.t, 0.0),
       Build(f.env).quad(f.y, f.x, 1.0), true},
      {"quadratic differs", Build(f.env).quad(f.x, f.y, 1.0), Build(f.env).quad(f.x, f.y, 2.0),
       false},
      {"quadratic extra on right", Build(f.env).quad(f.x, f.y, 1.0),
       Build(f.env).quad(f.x, f.y, 1.0).quad(f.z, f.r, 1.0), false},
      {"higher zero vs missing", Build(f.env).higher({f.z, f.z, f.z}, 0.0).lin(f.z, 1.0),
       Build(f.env).empty_higher().lin(f.z, 1.0), true},
      {"higher differs", Build(f.env).higher({f.z, f.z, f.z}, 1.0),
       Build(f.env).higher({f.z, f.z, f.z}, 2.0), false},
      {"nan offsets", Build(f.env, std::numeric_limits<double>::quiet_NaN()),
       Build(f.env, std::numeric_limits<double>::quiet_NaN()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case is checked both ways round, so the equality must be symmetric.
    EXPECT_EQ(c.a.is_equal(c.b).value(), c.equal);
    EXPECT_EQ(c.b.is_equal(c.a).value(), c.equal);
  }
}

TEST(ExpressionEqualityTest, ExactEqualityWithOffsetsIgnored) {
  Fixture f;
  const Expression x1 = Build(f.env, 1.0).lin(f.x, 1.0);
  const Expression x2 = Build(f.env, 2.0).lin(f.x, 1.0);
  EXPECT_FALSE(x1.is_equal(x2).value());
  // `Offsets::Ignored` skips only the offset comparison, which is why a NaN offset now equals
  // itself.
  EXPECT_TRUE(x1.is_equal(x2, Expression::Offsets::Ignored).value());
  const Expression nan = Build(f.env, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(nan.is_equal(nan, Expression::Offsets::Ignored).value());
  // The stores are still compared as stored.
  const Expression x_minus_x = Build(f.env).lin(f.x, 1.0).lin(f.x, -1.0);
  EXPECT_FALSE(x_minus_x.is_equal(Build(f.env), Expression::Offsets::Ignored).value());
}

TEST(ExpressionEqualityTest, ContentEqualityAcrossEnvironments) {
  Fixture f;
  // The other environment adds y, x, z in that order, so these names sit at different indices than
  // in the fixture.
  EnvHandle other = Environment::create();
  const VarRef b2 = Environment::add_variable(other, "y", Vtype::Binary, std::nullopt).value();
  const VarRef a2 = Environment::add_variable(other, "x", Vtype::Binary, std::nullopt).value();
  const VarRef z2 = Environment::add_variable(other, "z", Vtype::Integer, std::nullopt).value();
  struct Case {
    const char* label;
    Expression a;
    Expression b;
    bool equal;
  };
  // Content equality matches variables by name across environments. Terms match in any order, and
  // zero coefficients are ignored. A name absent from the other environment gives false, not an
  // error. The higher term z*x*z equals z*z*x.
  const Case cases[] = {
      {"2x + y vs y + 2x elsewhere", Build(f.env).lin(f.x, 2.0).lin(f.y, 1.0),
       Build(other).lin(b2, 1.0).lin(a2, 2.0), true},
      {"x vs x + y", Build(f.env).lin(f.x, 1.0), Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0), false},
      {"x + y - y vs x", Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0).lin(f.y, -1.0),
       Build(f.env).lin(f.x, 1.0), true},
      {"missing name", Build(f.env).lin(f.s, 1.0), Build(other), false},
      {"offsets", Build(f.env, 1.0), Build(other, 1.0), true},
      {"offsets differ", Build(f.env, 1.0), Build(other, 2.0), false},
      {"quadratic and higher", Build(f.env).quad(f.y, f.x, 3.0).higher({f.z, f.x, f.z}, 1.0),
       Build(other).quad(a2, b2, 3.0).higher({z2, z2, a2}, 1.0), true},
      {"quadratic vs none", Build(f.env).quad(f.y, f.x, 3.0), Build(other).empty_quad(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.a.equal_contents(c.b).value(), c.equal);
    EXPECT_EQ(c.b.equal_contents(c.a).value(), c.equal);
  }
}

TEST(ExpressionEqualityTest, ContentsWithinLooksOnlyAtItsOwnTerms) {
  Fixture f;
  const Expression x = Build(f.env).lin(f.x, 1.0);
  const Expression x_y = Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0);
  const Expression x_5 = Build(f.env, 5.0).lin(f.x, 1.0);
  // Asks whether each of the receiver's terms appears in the argument. x's zero offset is no term,
  // so x lies within x + 5, but the 5 does not lie within x.
  EXPECT_TRUE(x.contents_within(x_y).value());
  EXPECT_FALSE(x_y.contents_within(x).value());
  EXPECT_TRUE(x.contents_within(x_5).value());
  EXPECT_FALSE(x_5.contents_within(x).value());
}

TEST(ExpressionDebugTest, OneLineAndPrettyForms) {
  Fixture f;
  // `envidx` prints as the decimal text of the environment's id.
  const std::string id = uuid_decimal_text(Environment::id_of(f.env));
  const Expression example = Build(f.env, 1.5).lin(f.x, 2.0).lin(f.t, -1.0).quad(f.x, f.t, 4.0);
  // Whole numbers keep ".0". The x*t pair prints as row 0 holding neighbor 3. `num_vars` is 2
  // here, for x and t.
  EXPECT_EQ(
      example.fmt_debug(),
      "Expression { envidx: " + id +
          ", offset: 1.5, linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: 2.0 }, "
          "OneVarTerm { idx: 3, bias: -1.0 }]) }, quadratic: Some(Quadratic { adj: [TwoVarTerm { "
          "idx: 0, "
          "neighborhood: Neighborhood([OneVarTerm { idx: 3, bias: 4.0 }]) }] }), higher_order: "
          "None, "
          "num_vars: 2 }");
  const Expression zeros = Build(f.env).lin(f.y, 1.0).lin(f.y, -1.0).empty_higher().empty_quad();
  // The stored zero y term stays visible while `num_vars` is 0. Empty stores print as `Some` with
  // empty contents, not as `None`.
  EXPECT_EQ(zeros.fmt_debug(), "Expression { envidx: " + id +
                                   ", offset: 0.0, linear: Linear { biases: "
                                   "Neighborhood([OneVarTerm { idx: 1, bias: 0.0 }]) }, "
                                   "quadratic: Some(Quadratic { adj: [] }), higher_order: "
                                   "Some(HigherOrder { entries: {} }), "
                                   "num_vars: 0 }");
  const Expression higher = Build(f.env, 2.5e-5).higher({f.z, f.z, f.r}, 1e16);
  // Very small and very large values print in exponent form. The higher-order key joins its
  // indices with '-' (4-4-5).
  EXPECT_EQ(higher.fmt_debug(),
            "Expression { envidx: " + id +
                ", offset: 2.5e-5, linear: Linear { biases: Neighborhood([]) }, quadratic: None, "
                "higher_order: Some(HigherOrder { entries: {\"4-4-5\": 1e16} }), num_vars: 2 }");
  const Expression pretty = Build(f.env, 1.5).lin(f.x, 2.0).empty_higher();
  // The pretty form indents four spaces per level and puts a trailing comma after every field and
  // element.
  EXPECT_EQ(pretty.fmt_debug(true),
            "Expression {\n"
            "    envidx: " +
                id +
                ",\n"
                "    offset: 1.5,\n"
                "    linear: Linear {\n"
                "        biases: Neighborhood(\n"
                "            [\n"
                "                OneVarTerm {\n"
                "                    idx: 0,\n"
                "                    bias: 2.0,\n"
                "                },\n"
                "            ],\n"
                "        ),\n"
                "    },\n"
                "    quadratic: None,\n"
                "    higher_order: Some(\n"
                "        HigherOrder {\n"
                "            entries: {},\n"
                "        },\n"
                "    ),\n"
                "    num_vars: 1,\n"
                "}");
  const Expression pretty_map = Build(f.env).higher({f.z, f.z, f.z}, -1.0).empty_quad();
  EXPECT_EQ(pretty_map.fmt_debug(true),
            "Expression {\n"
            "    envidx: " +
                id +
                ",\n"
                "    offset: 0.0,\n"
                "    linear: Linear {\n"
                "        biases: Neighborhood(\n"
                "            [],\n"
                "        ),\n"
                "    },\n"
                "    quadratic: Some(\n"
                "        Quadratic {\n"
                "            adj: [],\n"
                "        },\n"
                "    ),\n"
                "    higher_order: Some(\n"
                "        HigherOrder {\n"
                "            entries: {\n"
                "                \"4-4-4\": -1.0,\n"
                "            },\n"
                "        },\n"
                "    ),\n"
                "    num_vars: 1,\n"
                "}");
}

}  // namespace
}  // namespace ov
