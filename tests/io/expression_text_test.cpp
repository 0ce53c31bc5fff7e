// Tests of the texts of expressions, constraints and constraint collections.
#include "io/expression_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/panic.hpp"
#include "io/constraint_text.hpp"
#include "text_fixture.hpp"

namespace ov {
namespace {

using text_testing::add;
using text_testing::Build;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Asserts that formatting succeeds, so the cases compare text only.
std::string text(const Expression& e) {
  std::string out;
  EXPECT_TRUE(fmt_display(out, e));
  return out;
}

// Variables x, y, z, w, then v2 at index 4 and v5 at index 5 (named so that 5 sorts first).
struct Vars {
  EnvHandle env = text_testing::fixed_env();
  VarRef x = add(env, "x", Vtype::Binary);
  VarRef y = add(env, "y", Vtype::Integer);
  VarRef z = add(env, "z", Vtype::Real);
  VarRef w = add(env, "w", Vtype::Binary);
  // b is added before a, so b holds the lower index though a comes first by name.
  VarRef b = add(env, "b", Vtype::Binary);
  VarRef a = add(env, "a", Vtype::Binary);
  Build make(double offset = 0.0) const { return Build(env, offset); }
};

TEST(ExpressionTextTest, WorkedTexts) {
  const Vars v;
  // Terms print by degree, highest first, then the offset; zero coefficients, -0.0 included, are
  // left out and an expression with nothing left prints 0; a coefficient of 1 is dropped and -1
  // becomes a bare minus; repeated variables fold into powers ordered by index, so y, x, y, x, y
  // gives x^2 y^3.
  const std::pair<Expression, const char*> cases[] = {
      {v.make(), "0"},
      {v.make().lin(v.x, 0.0).quad(v.x, v.y, -0.0).higher({v.x, v.y, v.z}, 0.0), "0"},
      {v.make(5.0), "5"},
      {v.make(-3.0), "-3"},
      {v.make(-0.0), "0"},
      {v.make(1.0), "1"},
      {v.make(4.0).quad(v.x, v.y, 2.0).lin(v.x, -3.0), "2 x y - 3 x + 4"},
      {v.make().lin(v.x, 1.0).lin(v.y, -1.0), "x - y"},
      {v.make(2.0).lin(v.x, -1.0), "-x + 2"},
      {v.make(-4.0).lin(v.x, 2.0).lin(v.y, 3.0), "2 x + 3 y - 4"},
      {v.make(1.0).lin(v.x, 2.0), "2 x + 1"},
      {v.make().quad(v.x, v.y, -2.0).lin(v.x, -1.0), "-2 x y - x"},
      {v.make().higher({v.x, v.y, v.z}, 1.0).lin(v.w, 1.0), "x y z + w"},
      {v.make().quad(v.x, v.x, 1.5), "1.5 x^2"},
      {v.make().higher({v.y, v.x, v.y, v.x, v.y}, -1.0), "-x^2 y^3"},
      {v.make().higher({v.x, v.x, v.z}, 1.0), "x^2 z"},
      {v.make().lin(v.x, 1152921504606846976.0), "1152921504606847000 x"},
      {v.make().lin(v.x, 1e-7), "0.0000001 x"},
      {v.make().quad(v.a, v.b, 1.0), "b a"},  // index 4 (b) before index 5 (a)
      {v.make().quad(v.x, v.y, 1.0).quad(v.x, v.z, -1.0).quad(v.y, v.y, 2.5),
       "x y - x z + 2.5 y^2"},
      {v.make(1.0).higher({v.x, v.y, v.z}, 2.0).quad(v.x, v.y, 3.0).lin(v.y, -1.0),
       "2 x y z + 3 x y - y + 1"},
      {v.make(-0.5).higher({v.x, v.y, v.z}, -1.0).lin(v.x, 1.0), "-x y z + x - 0.5"},
      // Special coefficients and offsets.
      {v.make().lin(v.x, kNaN), "NaN x"},
      {v.make().lin(v.x, 1.0).lin(v.y, -kInf), "x - inf y"},
      {v.make().lin(v.x, kInf), "inf x"},
      {v.make().lin(v.x, -0.5).lin(v.y, -0.0), "-0.5 x"},
      {v.make(kNaN), "NaN"},
      {v.make(-kInf), "-inf"},
      {v.make(kInf).lin(v.x, 1.0), "x + inf"},
      {v.make(kNaN).lin(v.x, 1.0), "x + NaN"},
  };
  // 2^60 = 1152921504606846976 prints as 1152921504606847000, the shortest digits that read back
  // as the same double, padded with zeros, and 1e-7 prints without an exponent; negative
  // coefficients become " - " between terms, so -inf on y reads x - inf y.
  for (const auto& [expr, expected] : cases) EXPECT_EQ(text(expr), expected);
}

}  // namespace

// Builds the constraint by aggregate initialisation, which takes the right side before the
// comparator, the reverse of this helper's parameters.
Constraint constraint(Expression lhs, Comparator comparator, double rhs, std::string name = "c") {
  return Constraint{std::move(lhs), rhs, comparator, std::move(name), false};
}

// Constraints and collections take format options; display is used, and success is asserted.
std::string text(const Constraint& c) {
  std::string out;
  EXPECT_TRUE(fmt_display(out, c, PyFmtOpts::display()));
  return out;
}

std::string text(const ConstraintCollection& cc) {
  std::string out;
  EXPECT_TRUE(fmt_display(out, cc, PyFmtOpts::display()));
  return out;
}

TEST(ConstraintTextTest, WorkedTexts) {
  const Vars v;
  EXPECT_EQ(text(constraint(v.make().lin(v.x, 1.0).lin(v.y, 2.0), Comparator::Le, 10.0)),
            "x + 2 y <= 10");
  EXPECT_EQ(text(constraint(v.make().lin(v.x, 1.0).lin(v.y, -1.0), Comparator::Eq, 0.0)),
            "x - y == 0");
  // A -0.0 right side prints as 0, an empty left side as 0, and -inf and NaN right sides print as
  // such.
  EXPECT_EQ(text(constraint(v.make().lin(v.x, 1.0), Comparator::Eq, -0.0)), "x == 0");
  EXPECT_EQ(text(constraint(v.make().lin(v.x, 1.0), Comparator::Ge, 2.0)), "x >= 2");
  EXPECT_EQ(text(constraint(v.make(), Comparator::Ge, -kInf)), "0 >= -inf");
  EXPECT_EQ(text(constraint(v.make().lin(v.x, 1.0), Comparator::Le, kNaN)), "x <= NaN");
}

TEST(ConstraintTextTest, Collections) {
  const Vars v;
  ConstraintCollection cc;
  // An empty collection prints {}, a single constraint stays on one line inside the braces, and
  // two or more go one per indented line with a trailing comma, each under its key.
  EXPECT_EQ(text(cc), "{}");
  cc.data.insert(
      {"c1", constraint(v.make().lin(v.x, 1.0).lin(v.y, 1.0), Comparator::Le, 1.0, "c1")});
  EXPECT_EQ(text(cc), "{c1: x + y <= 1}");
  cc.data.insert(
      {"c2", constraint(v.make().lin(v.x, 1.0).lin(v.y, -1.0), Comparator::Eq, 0.0, "c2")});
  EXPECT_EQ(text(cc), "{\n  c1: x + y <= 1,\n  c2: x - y == 0,\n}");
}

TEST(ConstraintTextTest, SolutionOptionsAreRefused) {
  const Vars v;
  const Constraint c = constraint(v.make().lin(v.x, 1.0), Comparator::Le, 1.0);
  // Python solution options are an unreachable case for constraints and collections; each throws
  // InternalFailure with its own message.
  const PyFmtOpts sol = PyFmtOpts::py_sol({});
  std::string out;
  try {
    (void)fmt_display(out, c, sol);
    FAIL();
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(),
              "internal error: entered unreachable code: cannot format Constraint for PySol opts");
  }
  try {
    (void)fmt_display(out, ConstraintCollection{}, sol);
    FAIL();
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(),
              "internal error: entered unreachable code: cannot format ConstraintCollection for "
              "PySol opts");
  }
}

// A variable removed by a substitution on a shared environment: the text fails with the plain
// error and leaves what was written before untouched.
TEST(ExpressionTextTest, RemovedVariableIsReported) {
  const Vars v;
  const Expression e = v.make(1.0).lin(v.x, 1.0).lin(v.y, 2.0).quad(v.x, v.z, 1.0);
  const Constraint c = constraint(e, Comparator::Le, 1.0);
  ConstraintCollection cc;
  cc.data.insert({"a", constraint(v.make().lin(v.x, 1.0), Comparator::Le, 1.0, "a")});
  cc.data.insert({"b", c});
  // y goes first, then z as well; the pass that removes z finds y gone too, yet the message names
  // z, the variable of the x z term, which is written before the linear y term.
  for (const uint32_t removed : {v.y.idx(), v.z.idx()}) {
    v.env.write()->remove_variable(removed);
    // Nonempty to start with, so a failed call that left partial text behind would show.
    std::string out = "kept";
    EXPECT_EQ(fmt_display(out, e).error().display(),
              "variable does not exist: " + std::to_string(removed));
    EXPECT_EQ(fmt_display(out, c, PyFmtOpts::display()).error().kind(),
              ErrorKind::VariableNotExisting);
    EXPECT_EQ(fmt_display(out, cc, PyFmtOpts::display()).error().kind(),
              ErrorKind::VariableNotExisting);
    EXPECT_EQ(out, "kept");
  }

}  // namespace
}  // namespace ov
