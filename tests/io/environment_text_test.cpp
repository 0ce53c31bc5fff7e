// Tests of the texts of environments, variables, bounds and model specifications.
#include "io/environment_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>

#include "base/panic.hpp"
#include "io/specs_text.hpp"
#include "text_fixture.hpp"

namespace ov {
namespace {

using text_testing::add;
using text_testing::fixed_env;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// fmt_display returns void for some argument types and a checkable result for others; the if
// constexpr on its return type lets one helper serve both and assert success only where there is a
// result.
template <class... Args>
std::string text(const Args&... args) {
  std::string out;
  if constexpr (std::is_void_v<decltype(fmt_display(out, args...))>) {
    fmt_display(out, args...);
  } else {
    EXPECT_TRUE(fmt_display(out, args...));
  }
  return out;
}

template <class... Args>
std::string repr(const Args&... args) {
  std::string out;
  fmt_repr(out, args...);
  return out;
}

// Each side may be nullopt, which prints as None, as well as a finite or unbounded bound.
LazyBounds sides(LazySide lower, LazySide upper) { return LazyBounds{lower, upper}; }

TEST(EnvironmentTextTest, IdentifierAndNames) {
  const EnvHandle env = fixed_env();
  // fixed_env's identifier prints as 1234; with no variables, the line of names is left as two
  // spaces.
  EXPECT_EQ(text(*env.read(), PyFmtOpts::display()), "Environment 1234\n  ");
  add(env, "x", Vtype::Binary);
  add(env, "y", Vtype::Real);
  EXPECT_EQ(text(*env.read(), PyFmtOpts::display()), "Environment 1234\n  x, y");
  // ~Uuid{0} sets every bit, so the identifier prints as 2^128 - 1 in full, not cut to 64 bits.
  const EnvHandle big = EnvHandle::make(~Uuid{0});
  EXPECT_EQ(text(*big.read(), PyFmtOpts::display()),
            "Environment 340282366920938463463374607431768211455\n  ");
}

TEST(VariableTextTest, WorkedTexts) {
  const EnvHandle env = fixed_env();
  const auto F = [](double v) { return Bound::finite(v); };
  const auto U = Bound::unbounded();
  // Binary and Spin print no bounds, an Integer added without bounds shows lower=0, unbounded
  // sides are left out, -0.0 prints as 0, and NaN and inf print as such.
  const std::pair<VarRef, const char*> cases[] = {
      {add(env, "x", Vtype::Binary), "x: Binary"},
      {add(env, "s", Vtype::Spin), "s: Spin"},
      {add(env, "n", Vtype::Integer), "n: Integer(lower=0)"},
      {add(env, "r", Vtype::Real, sides(F(-1.5), F(2.0))), "r: Real(lower=-1.5, upper=2)"},
      {add(env, "u", Vtype::Real, sides(U, U)), "u: Real"},
      {add(env, "w", Vtype::Real, sides(U, F(10))), "w: Real(upper=10)"},
      {add(env, "q", Vtype::Real, sides(F(-0.0), F(3))), "q: Real(lower=0, upper=3)"},
      {add(env, "p", Vtype::Real, sides(F(kNaN), F(kInf))), "p: Real(lower=NaN, upper=inf)"},
  };
  for (const auto& [var, expected] : cases) EXPECT_EQ(text(var, PyFmtOpts::display()), expected);
  // invert yields a VarRef that prints with a ~ before the name and the InvertedBinary type.
  const VarRef nx = cases[0].first.invert().value();
  EXPECT_EQ(text(nx, PyFmtOpts::display()), "~x: InvertedBinary");
}

TEST(VariableTextTest, SummaryAndDeleted) {
  const EnvHandle env = fixed_env();
  const VarRef x = add(env, "x", Vtype::Binary);
  const VarRef q = add(env, "a\"b", Vtype::Integer);
  EXPECT_EQ(repr(x, PyFmtOpts::display()), "Variable(name=\"x\", vtype=Binary, id=0, env=1234)");
  // The quote inside the name is written as it is, not escaped; ids follow insertion order.
  EXPECT_EQ(repr(q, PyFmtOpts::display()),
            "Variable(name=\"a\"b\", vtype=Integer, id=1, env=1234)");
  // The VarRef outlives its variable: once removed it prints <deleted>, and its repr keeps the id
  // and environment.
  env.write()->remove_variable(q.idx());
  EXPECT_EQ(text(q, PyFmtOpts::display()), "<deleted>");
  EXPECT_EQ(repr(q, PyFmtOpts::display()), "DeletedVariable(id=1, env=1234)");
}

// Solution options are an unreachable case for a variable and throw InternalFailure with this
// message, for both text and repr.
TEST(VariableTextTest, SolutionOptionsAreRefused) {
  const EnvHandle env = fixed_env();
  const VarRef x = add(env, "x", Vtype::Binary);
  try {
    (void)text(x, PyFmtOpts::py_sol({}));
    FAIL();
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(),
              "internal error: entered unreachable code: cannot format VarRef as Solution.");
  }
  EXPECT_THROW((void)repr(x, PyFmtOpts::py_sol({})), InternalFailure);
}

TEST(BoundsTextTest, ResolvedAndLazy) {
  EXPECT_EQ(text(Bounds{Bound::finite(0.0), Bound::unbounded()}),
            "Bounds(lower=0, upper=Unbounded)");
  EXPECT_EQ(text(Bounds{Bound::finite(-1.0), Bound::finite(1.0)}), "Bounds(lower=-1, upper=1)");
  // -0.0 prints as 0 in resolved Bounds, while the LazyBounds repr below keeps it as -0.
  EXPECT_EQ(text(Bounds{Bound::finite(-0.0), Bound::finite(3.0)}), "Bounds(lower=0, upper=3)");
  EXPECT_EQ(text(Bounds{Bound::finite(-kInf), Bound::finite(kNaN)}),
            "Bounds(lower=-inf, upper=NaN)");

  const LazyBounds upper_only = sides(std::nullopt, Bound::finite(5.0));
  EXPECT_EQ(repr(upper_only), "LazyBounds(lower=None, upper=5)");
  // A LazyBounds displays under the Bounds name, with None for a missing side.
  EXPECT_EQ(text(upper_only), "Bounds(lower=None, upper=5)");
  const LazyBounds signed_zero = sides(Bound::finite(-0.0), Bound::unbounded());
  EXPECT_EQ(repr(signed_zero), "LazyBounds(lower=-0, upper=Unbounded)");
  EXPECT_EQ(text(sides(std::nullopt, std::nullopt)), "Bounds(lower=None, upper=None)");
}

TEST(SpecsTextTest, WorkedTexts) {
  ModelSpecs specs;
  EXPECT_EQ(text(specs),
            "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
            "max_constraint_degree=None, max_num_variables=None)");
  specs.sense = Sense::Min;
  specs.vtypes = VtypeSet{};
  specs.vtypes->insert(Vtype::Spin);
  specs.vtypes->insert(Vtype::Binary);
  specs.max_degree = 2;
  // Spin was inserted first but Binary prints first, so set members print in a fixed order joined
  // by " | ", not in insertion order.
  EXPECT_EQ(text(specs),
            "ModelSpecs(sense=Minimize, vtype=Binary | Spin, constraints=None, max_degree=2, "
            "max_constraint_degree=None, max_num_variables=None)");
  specs.sense = Sense::Max;
  specs.vtypes = VtypeSet{};
  specs.constraints = CtypeSet{};
  for (Ctype c : {Ctype::GreaterEqual, Ctype::Unconstrained, Ctype::Inequality}) {
    specs.constraints->insert(c);
  }
  specs.max_constraint_degree = 0;
  specs.max_num_variables = std::numeric_limits<uint64_t>::max();
  // The empty VtypeSet prints nothing after vtype=, max_degree keeps 2 from above, and the uint64
  // maximum prints in full.
  EXPECT_EQ(text(specs),
            "ModelSpecs(sense=Maximize, vtype=, constraints=Unconstrained | Inequality | "
            "GreaterEqual, max_degree=2, max_constraint_degree=0, "
            "max_num_variables=18446744073709551615)");
}

}  // namespace
}  // namespace ov
