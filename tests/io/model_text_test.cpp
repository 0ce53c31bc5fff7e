// Tests of the model listing, its line wrapping and the model summary.
#include "io/model_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "base/panic.hpp"
#include "text_fixture.hpp"

namespace ov {
namespace {

using text_testing::add;
using text_testing::Build;

// Infinite and NaN values are used as coefficients, constants and bounds to pin down how special
// floats print in the listing.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Renders the full listing with display options. EXPECT_TRUE fails the test on an error result,
// but the string is still returned so the following comparison shows what was written.
std::string text(const Model& m) {
  std::string out;
  EXPECT_TRUE(fmt_display(out, m, PyFmtOpts::display()));
  return out;
}

// Same as text, but for the one-line summary produced by fmt_repr.
std::string repr(const Model& m) {
  std::string out;
  EXPECT_TRUE(fmt_repr(out, m, PyFmtOpts::display()));
  return out;
}

// Inserts straight into the model's constraint map under the given name. The name is also stored
// inside the Constraint, and the trailing false is passed through unchanged.
void add_constraint(Model& m, const std::string& name, Expression lhs, Comparator cmp, double rhs) {
  m.constraints.data.insert({name, Constraint{std::move(lhs), rhs, cmp, name, false}});
}

// F wraps a finite bound and U is an unbounded one. Both are combined into LazyBounds when
// variables are created.
const auto F = [](double v) { return Bound::finite(v); };
const Bound U = Bound::unbounded();

// The expected listing fixes the section order: header, sense, Subject To, Bounds, then one
// section per variable type. Quadratic terms come before linear ones and the constant comes last.
// Binary x gets no Bounds line, z with two unbounded ends prints as "z unbounded", and w, created
// without bounds, is listed as 0 <= w.
TEST(ModelTextTest, WorkedExample) {
  const EnvHandle env = text_testing::fixed_env();
  const VarRef x = add(env, "x", Vtype::Binary);
  const VarRef y = add(env, "y", Vtype::Integer, LazyBounds{F(0), F(5)});
  const VarRef z = add(env, "z", Vtype::Real, LazyBounds{U, U});
  add(env, "w", Vtype::Real);
  Model m = Model::create("m", Sense::Min, env);
  m.objective = Build(env, 4.0).quad(x, y, 1.5).lin(x, 1.0).lin(y, 2.0).lin(z, -3.0);
  add_constraint(m, "c1", Build(env).lin(x, 1.0).lin(y, 1.0), Comparator::Le, 1.0);
  // A right-hand side of -0.0 keeps its sign in the listing and prints as -0.
  add_constraint(m, "c2", Build(env).lin(x, 1.0).lin(z, -1.0), Comparator::Eq, -0.0);
  EXPECT_EQ(text(m),
            "Model: m\n"
            "Minimize\n"
            "  1.5 * x * y + x + 2 * y - 3 * z + 4\n"
            "Subject To\n"
            "  c1: x + y <= 1\n"
            "  c2: x - z == -0\n"
            "Bounds\n"
            "  0 <= y <= 5\n"
            "  z unbounded\n"
            "  0 <= w\n"
            "Binary\n"
            "  x\n"
            "Integer\n"
            "  y\n"
            "Real\n"
            "  z w");
}

// Builds x0 + x1 + ... + x29 by adding 1.0 to each new binary's linear bias through entry(idx).
// The sum is long enough to force wrapping.
struct ThirtyBinaries {
  EnvHandle env = text_testing::fixed_env();
  Expression sum{env};
  ThirtyBinaries() {
    for (int i = 0; i < 30; ++i) {
      sum.linear.biases.entry(add(env, "x" + std::to_string(i), Vtype::Binary).idx()) += 1.0;
    }
  }
};

// Every line must be at most 80 characters. Only lines with some non-space character are also
// checked for a trailing space, so the "  " line of an empty objective is not flagged.
void expect_lines_within_80(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line.find_first_not_of(' ') != std::string::npos) {
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
}

// The first objective line is 2 + 2 + 9×5 + 5×6 = 79 columns, so appending " + x15" would reach 85
// and it wraps instead. Continuation lines start with two spaces and the operator. The Binary
// section packs names into lines of at most 80 columns in the same way.
TEST(ModelTextTest, WrapsObjectiveConstraintsAndTypeSections) {
  ThirtyBinaries b;
  Model m = Model::create("m", Sense::Max, b.env);
  m.objective = b.sum;
  EXPECT_EQ(text(m),
            "Model: m\n"
            "Maximize\n"
            "  x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + x10 + x11 + x12 + x13 + x14\n"
            "  + x15 + x16 + x17 + x18 + x19 + x20 + x21 + x22 + x23 + x24 + x25 + x26 + x27\n"
            "  + x28 + x29\n"
            "Binary\n"
            "  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11 x12 x13 x14 x15 x16 x17 x18 x19 x20 x21\n"
            "  x22 x23 x24 x25 x26 x27 x28 x29");
  expect_lines_within_80(text(m));

  // With an empty objective and the same sum as a constraint, the line "  c1: ... x13" is 77
  // columns, so " + x14" wraps. Constraint continuation lines are indented four spaces.
  m.objective = Expression(b.env);
  add_constraint(m, "c1", b.sum, Comparator::Le, 1.0);
  const std::string listing = text(m);
  EXPECT_NE(
      listing.find("Subject To\n"
                   "  c1: x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + x10 + x11 + x12 + x13\n"
                   "    + x14 + x15 + x16 + x17 + x18 + x19 + x20 + x21 + x22 + x23 + x24 + x25\n"
                   "    + x26 + x27 + x28 + x29 <= 1\n"
                   "Binary\n"),
      std::string::npos)
      << listing;
  expect_lines_within_80(listing);
}

// A model without variables prints only the header, the sense and an empty objective line.
TEST(ModelTextTest, SmallObjectivesAndSections) {
  const EnvHandle env = text_testing::fixed_env();
  Model m = Model::create("m", Sense::Min, env);
  EXPECT_EQ(text(m), "Model: m\nMinimize\n  ");

  const VarRef x = add(env, "x", Vtype::Binary);
  const VarRef n = add(env, "n", Vtype::Integer);
  add(env, "s", Vtype::Spin);
  // The inverted view of binary x. It is listed in its own InvertedBinary section and prints as
  // ~x.
  const VarRef nx = x.invert().value();
  // Only the finite side of a bound is shown: r has an unbounded lower end, so it prints as r <=
  // 10.
  add(env, "r", Vtype::Real, LazyBounds{U, F(10)});
  // An explicit finite(inf) bound prints numerically as "inf", unlike U, which prints the word
  // unbounded. The lower bound -0.0 keeps its sign.
  add(env, "q", Vtype::Real, LazyBounds{F(-0.0), F(kInf)});
  // Integer n without bounds prints 0 <= n, while spin s gets no Bounds line. This tail is shared
  // by every case below.
  const std::string tail =
      "\nBounds\n  0 <= n\n  r <= 10\n  -0 <= q <= inf"
      "\nBinary\n  x\nInvertedBinary\n  ~x\nSpin\n  s\nInteger\n  n\nReal\n  r q";
  // A coefficient of 1 is dropped and -1 prints as a bare minus. A NaN coefficient prints as "NaN
  // *" with a plus sign, and the constant stays last whatever its sign.
  const std::pair<Expression, std::string> cases[] = {
      {Expression(env), "Model: m\nMinimize\n  " + tail},
      {Expression(env, 5.0), "Model: m\nMinimize\n  5" + tail},
      {Build(env).lin(x, -1.0), "Model: m\nMinimize\n  -x" + tail},
      {Build(env, 2.0).lin(x, -1.0), "Model: m\nMinimize\n  -x + 2" + tail},
      {Build(env, -4.0).lin(x, -2.5).lin(n, 3.0),
       "Model: m\nMinimize\n  -2.5 * x + 3 * n - 4" + tail},
      {Build(env).higher({x, x, n}, 2.0).lin(nx, -0.5).lin(n, -1.0),
       "Model: m\nMinimize\n  2 * x * x * n - n - 0.5 * ~x" + tail},
      {Build(env, kNaN).lin(x, kNaN).lin(n, -kInf),
       "Model: m\nMinimize\n  NaN * x - inf * n + NaN" + tail},
  };
  // Only the objective is replaced on the same model, so the Bounds and type sections stay
  // identical for every case.
  for (const auto& [objective, expected] : cases) {
    m.objective = objective;
    EXPECT_EQ(text(m), expected);
  }
}

// The 90-character name cannot fit in 80 columns and is not split. It takes a line of its own, and
// the next term starts a fresh line. The Binary section also gives it its own line.
TEST(ModelTextTest, PieceLongerThanALine) {
  const EnvHandle env = text_testing::fixed_env();
  const std::string long_name(90, 'v');
  const VarRef x = add(env, "x", Vtype::Binary);
  const VarRef v = add(env, long_name, Vtype::Binary);
  const VarRef y = add(env, "y", Vtype::Binary);
  Model m = Model::create("m", Sense::Min, env);
  m.objective = Build(env).lin(x, 1.0).lin(v, 1.0).lin(y, 1.0);
  EXPECT_EQ(text(m), "Model: m\nMinimize\n  x\n  + " + long_name + "\n  + y\nBinary\n  x\n  " +
                         long_name + "\n  y");
}

// The first term writes a minus with no space after it. Later terms write "+ " or "- ". Magnitudes
// other than 1 are followed by " * ". NaN is treated as positive, and infinities print by their
// sign.
TEST(ModelTextTest, TermPrefixes) {
  const struct {
    bool first;
    double c;
    const char* prefix;
  } cases[] = {
      {true, 1.0, ""},           {false, 1.0, "+ "},
      {true, -1.0, "-"},         {false, -1.0, "- "},
      {true, -2.5, "-2.5 * "},   {false, -2.5, "- 2.5 * "},
      {true, 2.5, "2.5 * "},     {false, 2.5, "+ 2.5 * "},
      {false, kNaN, "+ NaN * "}, {false, -kInf, "- inf * "},
      {true, kInf, "inf * "},
  };
  for (const auto& c : cases) EXPECT_EQ(model_term_prefix(c.first, c.c), c.prefix) << c.c;
}

// The summary stays on one line while there is a single constraint. Linear terms print as "2 y"
// with no star.
TEST(ModelSummaryTest, WorkedTexts) {
  const EnvHandle env = text_testing::fixed_env();
  const VarRef x = add(env, "x", Vtype::Binary);
  const VarRef y = add(env, "y", Vtype::Binary);
  Model m = Model::create("m", Sense::Min, env);
  m.objective = Build(env).lin(x, 1.0).lin(y, 2.0);
  add_constraint(m, "c1", Build(env).lin(x, 1.0).lin(y, 1.0), Comparator::Le, 1.0);
  EXPECT_EQ(repr(m),
            "Model(name=m, sense=Minimize, objective=x + 2 y, constraints={c1: x + y <= 1})");
  m.name = "my model";
  m.sense = Sense::Max;
  add_constraint(m, "c2", Build(env).lin(x, 1.0).lin(y, -1.0), Comparator::Ge, -0.0);
  // With two constraints the list opens onto indented lines, each ending in a comma. The -0.0
  // right-hand side prints as 0 here, unlike the -0 in the listing.
  EXPECT_EQ(repr(m),
            "Model(name=my model, sense=Maximize, objective=x + 2 y, constraints={\n"
            "  c1: x + y <= 1,\n"
            "  c2: x - y >= 0,\n"
            "})");
}

// PySol options cannot format a model. Both fmt_display and fmt_repr throw InternalFailure, and
// the display message is checked word for word.
TEST(ModelTextTest, Failures) {
  const EnvHandle env = text_testing::fixed_env();
  const VarRef x = add(env, "x", Vtype::Binary);
  Model m = Model::create("m", Sense::Min, env);
  m.objective = Build(env).lin(x, 1.0);
  std::string out;
  try {
    (void)fmt_display(out, m, PyFmtOpts::py_sol({}));
    FAIL();
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(),
              "internal error: entered unreachable code: cannot format Model for PySol opts");
  }
  EXPECT_THROW((void)fmt_repr(out, m, PyFmtOpts::py_sol({})), InternalFailure);
  // A removed variable is reported, not a failure of the system.
  add_constraint(m, "k", Build(env).lin(x, 2.0), Comparator::Le, 1.0);
  // Removing variable 0 while the objective and constraint k still use it makes formatting return
  // an error value instead of throwing.
  env.write()->remove_variable(x.idx());
  out = "kept";
  EXPECT_EQ(fmt_display(out, m, PyFmtOpts::display()).error().display(),
            "variable does not exist: 0");
  EXPECT_EQ(fmt_repr(out, m, PyFmtOpts::display()).error().display(), "variable does not exist: 0");
  // On that error nothing is appended, so the preset contents of out survive.
  EXPECT_EQ(out, "kept");
  // Clearing the objective is not enough: constraint k still refers to variable 0, so the error
  // stays.
  m.objective = Build(env);
  EXPECT_EQ(fmt_display(out, m, PyFmtOpts::display()).error().display(),
            "variable does not exist: 0");
}

}  // namespace
}  // namespace ov
