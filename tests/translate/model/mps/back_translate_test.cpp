// Tests of the MPS writer: numbers, layout, markers, bounds, quadratic blocks, refusals and
// reading the text back.
#include "translate/model/mps/back_translate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../model_dump.hpp"
#include "../writer_fixture.hpp"
#include "translate/model/mps/reader.hpp"

namespace ov {
namespace {

using translate_testing::dump;

// F wraps Bound::finite so the bound lists below read as short pairs. U is the single unbounded
// side they combine it with.
const auto F = [](double v) { return Bound::finite(v); };
const Bound U = Bound::unbounded();

// text() writes the fixture's model m as MPS and folds a refusal into "error: " plus the error's
// display. That lets success and refusal be compared as plain strings.
struct Fixture : translate_testing::WriterFixture {
  std::string text() {
    auto out = write_mps(m);
    return out ? *out : "error: " + out.error().display();
  }
  // Returns the text from the first `from` up to, but not including, the first `to` after it. It
  // calls text() once, so both searches see the same string. If `to` is absent, the rest of the
  // text is returned. If `from` is absent, substr throws std::out_of_range.
  std::string section(const std::string& from, const std::string& to) {
    const std::string t = text();
    const size_t start = t.find(from);
    return t.substr(start, t.find(to, start) - start);
  }
};

// Numbers are written in plain decimal with no exponent, even for 1e23, and with at least one
// digit after the point, so 3 gives "3.0". Negative zero keeps its sign, and infinities and NaN
// are written as words.
TEST(MpsNumberTest, Formats) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {{3, "3.0"},
                                                  {-2, "-2.0"},
                                                  {0, "0.0"},
                                                  {-0.0, "-0.0"},
                                                  {0.1, "0.1"},
                                                  {1e-7, "0.0000001"},
                                                  {1e-17, "0.00000000000000001"},
                                                  {-1e-17, "-0.00000000000000001"},
                                                  {2.5, "2.5"},
                                                  {3.0000000000000004, "3.0000000000000004"},
                                                  {1e21, "1000000000000000000000.0"},
                                                  {1e23, "100000000000000000000000.0"},
                                                  {inf, "inf"},
                                                  {-inf, "-inf"},
                                                  {std::nan(""), "NaN"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_mps_number(value), text) << text;
  // Every number reads back as itself, down to the subnormals.
  for (const double value : {5e-324, -5e-324, 2.2250738585072009e-308, 1e-20, 0x1p-53, 1e-300,
                             1.7976931348623157e308, 0.1 + 0.2, -0.0}) {
    // Each value's text must contain no 'e' and must read back through strtod to the same value.
    // The sign is checked on its own because -0.0 == 0.0 compares equal.
    const std::string text = format_mps_number(value);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
    EXPECT_EQ(back, value) << text;
  }
}

// A fresh fixture still gives every section header and the objective row OBJ, with nothing under
// the data sections.
TEST(MpsWriterTest, EmptyModel) {
  Fixture f;
  EXPECT_EQ(f.text(),
            "NAME          unnamed\nOBJSENSE\n MIN\nROWS\n N  OBJ\nCOLUMNS\nRHS\nBOUNDS\nENDATA");
}

// The expected text shows how constants move. For c1, 2x + 1 >= 5 is written with right side 5 - 1
// = 4. The objective's offset 2 is written as an RHS entry on OBJ with its sign turned, -2.0. Le,
// Ge and Eq rows are typed L, G and E.
TEST(MpsWriterTest, LinearModel) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  f.m.name = "lin";
  f.m.sense = Sense::Max;
  f.m.objective = f.expr({{x, 3}}, 2);
  f.constraint("c0", f.expr({{x, 1}}), Comparator::Le, 5);
  f.constraint("c1", f.expr({{x, 2}}, 1), Comparator::Ge, 5);
  f.constraint("c2", f.expr({{x, -1}}), Comparator::Eq, 0);
  EXPECT_EQ(f.text(),
            "NAME          lin\n"
            "OBJSENSE\n"
            " MAX\n"
            "ROWS\n"
            " N  OBJ\n"
            " L  c0\n"
            " G  c1\n"
            " E  c2\n"
            "COLUMNS\n"
            "    x  OBJ  3.0\n"
            "    x  c0  1.0\n"
            "    x  c1  2.0\n"
            "    x  c2  -1.0\n"
            "RHS\n"
            "    RHS1      c0  5.0\n"
            "    RHS1      c1  4.0\n"
            "    RHS1      c2  0.0\n"
            "    RHS1      OBJ  -2.0\n"
            "BOUNDS\n"
            "ENDATA");
}

// Columns come in byte order of their names: "X" (0x58) sorts before "a", so it leads although it
// was created last. Each run of integer columns sits between an INTORG and INTEND marker pair.
// Integer bounds use LI/UI, and c's equal bounds give a single FX line.
TEST(MpsWriterTest, IntegerMarkersAroundIntegerColumns) {
  Fixture f;
  const uint32_t a = f.var("a", Vtype::Integer, LazyBounds{F(0), F(10)});
  const uint32_t b = f.var("b", Vtype::Real);
  const uint32_t c = f.var("c", Vtype::Integer, LazyBounds{F(2), F(2)});
  const uint32_t big = f.var("X", Vtype::Real);
  f.m.objective = f.expr({{a, 1}, {b, 1}, {c, 1}, {big, 1}});
  EXPECT_EQ(f.section("COLUMNS", "RHS"),
            "COLUMNS\n"
            "    X  OBJ  1.0\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    a  OBJ  1.0\n"
            "    MARK0000  'MARKER'                 'INTEND'\n"
            "    b  OBJ  1.0\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    c  OBJ  1.0\n"
            "    MARK0000  'MARKER'                 'INTEND'\n");
  EXPECT_EQ(f.section("BOUNDS", "ENDATA"),
            "BOUNDS\n LI BND1      a  0.0\n UI BND1      a  10.0\n FX BND1      c  2.0\n");
}

// One bound pair per kind shows which lines each gives. v5, a real in [0, U], gives no line. v2 in
// [0, 5] gives only UP. A real in [2, 2] gives LO and UP, where the integer c above got FX. A free
// real or integer gives FR. An integer in [0, U] still gets an explicit LI 0.0, and a binary gets
// BV.
TEST(MpsWriterTest, BoundLines) {
  Fixture f;
  const std::pair<Vtype, LazyBounds> kinds[] = {
      {Vtype::Real, {U, F(5)}},       {Vtype::Real, {F(-1), U}},   {Vtype::Real, {F(0), F(5)}},
      {Vtype::Real, {F(2), F(2)}},    {Vtype::Real, {U, U}},       {Vtype::Real, {F(0), U}},
      {Vtype::Integer, {U, U}},       {Vtype::Integer, {U, F(3)}}, {Vtype::Integer, {F(0), U}},
      {Vtype::Integer, {F(-1), F(4)}}};
  // The variables are named v0, v1, ... in the order of kinds and all enter the objective, so the
  // expected lines follow the table's order.
  Expression objective(f.env);
  int n = 0;
  for (const auto& [type, bounds] : kinds)
    objective.linear.add_term(f.var("v" + std::to_string(n++), type, bounds), 1);
  objective.linear.add_term(f.var("b", Vtype::Binary), 1);
  f.m.objective = objective;
  EXPECT_EQ(f.section("BOUNDS", "ENDATA"),
            "BOUNDS\n"
            " MI BND1      v0\n UP BND1      v0  5.0\n"
            " LO BND1      v1  -1.0\n"
            " UP BND1      v2  5.0\n"
            " LO BND1      v3  2.0\n UP BND1      v3  2.0\n"
            " FR BND1      v4\n"
            " FR BND1      v6\n"
            " MI BND1      v7\n UI BND1      v7  3.0\n"
            " LI BND1      v8  0.0\n"
            " LI BND1      v9  -1.0\n UI BND1      v9  4.0\n"
            " BV BND1      b\n");
}

// The expected blocks show the scaling. In QUADOBJ the square x·x with coefficient 3 is written as
// 6.0, while x·y keeps 2.0 on one entry. In QCMATRIX the square keeps 3.0, while x·y with 1 is
// split into 0.5 on x y and 0.5 on y x. Blocks follow byte order, so "A" comes before "b".
TEST(MpsWriterTest, QuadraticBlocks) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real);
  f.quad(f.m.objective, x, y, 2);
  f.quad(f.m.objective, x, x, 3);
  Expression b_side(f.env), a_side(f.env);
  f.quad(b_side, x, y, 1);
  f.quad(a_side, x, x, 3);
  f.constraint("b", b_side, Comparator::Le, 4);
  f.constraint("A", a_side, Comparator::Le, 4);
  EXPECT_EQ(f.section("QUADOBJ", "ENDATA"),
            "QUADOBJ\n"
            "    x  x  6.0\n"
            "    x  y  2.0\n"
            "QCMATRIX   A\n"
            "    x  x  3.0\n"
            "QCMATRIX   b\n"
            "    x  y  0.5\n"
            "    y  x  0.5\n");
  // Variables only in quadratic terms get a zero objective entry, so that they read back.
  EXPECT_EQ(f.section("COLUMNS", "RHS"), "COLUMNS\n    x  OBJ  0.0\n    y  OBJ  0.0\n");
  // Reading the text back and comparing dumps checks that the doubled and halved entries undo to
  // the same stores.
  const auto back = read_mps(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// Each refusal surfaces through text() as the translation error's display: spin and inverted
// binary variables, then a higher-order term in the objective and in a constraint.
TEST(MpsWriterTest, Refusals) {
  Fixture spin;
  spin.var("s", Vtype::Spin);
  EXPECT_EQ(spin.text(),
            "error: translation error: MPS files cannot contain variables of type Spin");
  // The binary is added to this fixture's environment and inverted there. Only the change to the
  // environment matters, so the returned values are discarded.
  Fixture inverted;
  (void)Environment::add_variable(inverted.env, "b", Vtype::Binary, std::nullopt)
      .value()
      .invert()
      .value();
  EXPECT_EQ(inverted.text(),
            "error: translation error: MPS files cannot contain variables of type InvertedBinary");
  Fixture f;
  const std::vector<uint32_t> xyz{f.var("x", Vtype::Real), f.var("y", Vtype::Real),
                                  f.var("z", Vtype::Real)};
  Expression cubic(f.env);
  // A single higher-order entry over x, y and z makes the expression cubic.
  cubic.higher_order.emplace().entry(xyz) = 1.0;
  f.m.objective = cubic;
  EXPECT_EQ(f.text(),
            "error: translation error: MPS files cannot contain higher-order objective terms");
  // The objective is reset so the only higher-order store is the constraint's, and the message
  // must then name constraint terms.
  f.m.objective = Expression(f.env);
  f.constraint("c", cubic, Comparator::Le, 1);
  EXPECT_EQ(f.text(),
            "error: translation error: MPS files cannot contain higher-order constraint terms");
}

// A NaN, an infinite left-side constant or a number whose written form overflows would not
// read back: the model is refused, naming where the number stands.
TEST(MpsWriterTest, RefusesNumbersThatDoNotReadBack) {
  // Each case puts the value in exactly one place and neutral numbers everywhere else.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    double value;
    const char* place;
    const char* message;
  };
  // The square case relies on QUADOBJ doubling a square: 1e308 would be written as 2e308, past the
  // largest double. The overflowing right side pairs a left-side offset of -1.7e308 with a right
  // side of 1.7e308, so the written right side 1.7e308 - (-1.7e308) = 3.4e308 overflows. The
  // message cites the model's own number.
  const Case cases[] = {
      {nan, "term", "NaN in the objective"},
      {nan, "constant", "NaN in the objective"},
      {1e308, "square", "1e308 in the objective"},
      {nan, "constraint term", "NaN in constraint 'c0'"},
      {nan, "constraint square", "NaN in constraint 'c0'"},
      {kInf, "offset", "inf in constraint 'c0'"},
      {nan, "rhs", "NaN in constraint 'c0'"},
      {1.7e308, "overflowing rhs", "1.7e308 in constraint 'c0'"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    const std::string place = c.place;
    // The neutral values are coefficient 1.0, objective constant 0.0, left-side offset 0.0 and
    // right side 1.0.
    f.m.objective =
        f.expr({{x, place == "term" ? c.value : 1.0}}, place == "constant" ? c.value : 0.0);
    if (place == "square") f.quad(f.m.objective, x, x, c.value);
    Expression lhs = f.expr({{x, place == "constraint term" ? c.value : 1.0}},
                            place == "offset"            ? c.value
                            : place == "overflowing rhs" ? -c.value
                                                         : 0.0);
    if (place == "constraint square") f.quad(lhs, x, x, c.value);
    // Both right-side cases put the value on the constraint's right side. The overflowing one also
    // set the negated offset above.
    const double rhs = place == "rhs" || place == "overflowing rhs" ? c.value : 1.0;
    f.constraint("c0", lhs, Comparator::Le, rhs);
    EXPECT_EQ(
        f.text(),
        std::string("error: translation error: MPS files cannot carry the number ") + c.message)
        << c.place;
  }
  // Infinities that read back in their place are written.
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  // These infinities are accepted: an infinite coefficient, an objective constant of -inf (written
  // as +inf on OBJ, since that entry's sign is turned), a -inf constraint coefficient and an
  // infinite right side with zero offset.
  f.m.objective = f.expr({{x, kInf}}, -kInf);
  f.constraint("c0", f.expr({{x, -kInf}}), Comparator::Le, kInf);
  const auto back = read_mps(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// A constraint named OBJ would leave the text without objective row.
TEST(MpsWriterTest, TheObjectiveRowTakesANameNoConstraintHolds) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  f.m.objective = f.expr({{x, 2}}, 1);
  f.constraint("OBJ", f.expr({{x, 1}}), Comparator::Le, 3);
  f.constraint("OBJ_", f.expr({{x, 1}}), Comparator::Ge, 1);
  EXPECT_EQ(f.section("ROWS", "COLUMNS"), "ROWS\n N  OBJ__\n L  OBJ\n G  OBJ_\n");
  const auto back = read_mps(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// A free-format reader may take a set name left out: a row named as the RHS set, or a column
// named as the bound set, in any letter case, would read as another model there. The sets step
// aside as the objective row does; every other model keeps "RHS1" and "BND1".
TEST(MpsWriterTest, TheSetNamesStepAsideFromRowsAndColumns) {
  // The cases are read as follows. With {"Rhs1", "RHS1_"} the match ignores case, so RHS1 and
  // RHS1_ are taken and the RHS set becomes RHS1__. A lone row RHS1__ leaves RHS1 free, so nothing
  // moves.
  const struct {
    std::vector<std::string> rows;
    std::vector<std::string> columns;  // in byte order, the order the reader makes them in
    const char* objective_row;
    const char* rhs;
    const char* bound;
  } cases[] = {
      {{"RHS1"}, {"x"}, "OBJ", "RHS1_", "BND1"},
      {{"rhs1"}, {"x"}, "OBJ", "RHS1_", "BND1"},
      {{"Rhs1", "RHS1_"}, {"x"}, "OBJ", "RHS1__", "BND1"},
      {{"RHS1__"}, {"x"}, "OBJ", "RHS1", "BND1"},
      {{"RHS1", "rHs1_", "RHS1___"}, {"x"}, "OBJ", "RHS1__", "BND1"},
      {{"c"}, {"BND1"}, "OBJ", "RHS1", "BND1_"},
      {{"c"}, {"BnD1_", "bnd1"}, "OBJ", "RHS1", "BND1__"},
      {{"OBJ", "RHS1"}, {"BND1", "OBJ"}, "OBJ_", "RHS1_", "BND1_"},
      {{"OBJ", "OBJ_", "RHS1", "RHS1_", "obj"},
       {"BND1", "OBJ", "RHS1", "bnd1_"},
       "OBJ__",
       "RHS1__",
       "BND1__"},
      // A row named as the bound set, a column as the RHS set, and names that only look alike.
      {{"BND1", "obj"}, {"RHS1", "x"}, "OBJ", "RHS1", "BND1"},
      {{"RHS", "RHS1x", "RHS1-", "RHS2", "xRHS1"}, {"BND", "BND1x", "bnd2"}, "OBJ", "RHS1", "BND1"},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<uint32_t> columns;
    // The objective constant 1.0 adds an OBJ line to RHS. Each column has objective coefficient 2
    // and bounds [-1.5, 5], so it gives exactly one LO and one UP line.
    Expression objective(f.env, 1.0);
    for (const std::string& name : c.columns) {
      columns.push_back(f.var(name, Vtype::Real, LazyBounds{F(-1.5), F(5)}));
      objective.linear.add_term(columns.back(), 2);
    }
    f.m.objective = objective;
    // Every row is a Ge constraint on the first column with right side 1, giving one RHS line per
    // row.
    for (const std::string& name : c.rows)
      f.constraint(name, f.expr({{columns.front(), 1}}), Comparator::Ge, 1);
    const std::string text = f.text();
    const std::string context = text;
    EXPECT_NE(text.find(std::string("\n N  ") + c.objective_row + "\n"), std::string::npos)
        << context;
    // Every RHS line, the objective's too, and every bound line names its set.
    std::vector<std::string> lines;
    // Splits the text on newlines. Running to at <= size keeps the final line, ENDATA, which has
    // no newline. When find returns npos, min clamps it to the text's end.
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    const auto rhs = std::find(lines.begin(), lines.end(), "RHS");
    const auto bounds = std::find(rhs, lines.end(), "BOUNDS");
    const auto end = std::find(bounds, lines.end(), "ENDATA");
    // Between "RHS" and "BOUNDS" lie the header, one line per row and the objective's constant
    // line, hence rows + 2. From "BOUNDS" to "ENDATA" lie the header and two lines per column.
    ASSERT_EQ(bounds - rhs, static_cast<ptrdiff_t>(c.rows.size() + 2)) << context;
    ASSERT_EQ(end - bounds, static_cast<ptrdiff_t>(2 * c.columns.size() + 1)) << context;
    // Each RHS line is four spaces, the set name, then six spaces.
    for (auto line = rhs + 1; line != bounds; ++line)
      EXPECT_TRUE(line->starts_with(std::string("    ") + c.rhs + "      ")) << context;
    // Index 3 skips the space and the two-letter bound type. The next 7 + name-length bytes must
    // be a space, the set name and six spaces, as in " LO BND1      x  -1.5".
    for (auto line = bounds + 1; line != end; ++line)
      EXPECT_EQ(line->substr(3, 7 + std::strlen(c.bound)), std::string(" ") + c.bound + "      ")
          << context;
    // Reading back must rebuild the same model whatever names the sets and the objective row took.
    const auto back = read_mps(text);
    ASSERT_TRUE(back) << back.error().display() << "\n" << context;
    EXPECT_EQ(dump(*back), dump(f.m)) << context;
  }
}

// Names that are keywords or hold marker words, and numbers far below 2^-52, read back as written.
struct RoundTripCase {
  // The label that PrintTo shows for the case in test output.
  const char* what;
  const char* variable;    // the name of x
  const char* constraint;  // the constraint's name
  double coefficient;      // x's objective coefficient
  double upper;            // y's upper bound
  double rhs;
  double product;  // coefficient of x·y in the constraint
};

// gtest prints a parameter through PrintTo, so a failing case is reported by its label alone.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }

class MpsRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// Each case builds x and y with y in [0, upper]. The objective is coefficient·x + y + product·x·y,
// and the constraint, named by the case, is 7x + y + product·x·y <= rhs. The written text must
// read back to an equal dump.
TEST_P(MpsRoundTripTest, ReadsBackAsWritten) {
  const RoundTripCase& c = GetParam();
  Fixture f;
  // Every x sorts before y, the order the reader creates them in.
  ASSERT_LT(std::string(c.variable), "y");
  // x is created first, matching the byte order in which the reader creates columns, so the
  // indices in the two dumps agree.
  const uint32_t x = f.var(c.variable, Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real, LazyBounds{F(0), F(c.upper)});
  f.m.name = "m";
  f.m.objective = f.expr({{x, c.coefficient}, {y, 1}});
  f.quad(f.m.objective, x, y, c.product);
  Expression lhs = f.expr({{x, 7}, {y, 1}});
  f.quad(lhs, x, y, c.product);
  f.constraint(c.constraint, lhs, Comparator::Le, c.rhs);
  const std::string text = f.text();
  const auto back = read_mps(text);
  ASSERT_TRUE(back) << back.error().display() << "\n" << text;
  EXPECT_EQ(dump(*back), dump(f.m)) << text;
}

// kTiny is the smallest positive subnormal double. As an off-diagonal product it is halved in
// QCMATRIX, so 3·kTiny halves to 1.5 steps of it, which no double holds. That case checks that the
// written halves still read back to the product.
constexpr double kTiny = 5e-324;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cases cover names that equal or begin with format words or marker words in varied case, and
// numbers that are tiny, subnormal, negative zero or infinite.
INSTANTIATE_TEST_SUITE_P(
    Cases, MpsRoundTripTest,
    testing::Values(RoundTripCase{"Name_total", "Name_total", "c", 3, 4, 4, 1},
                    RoundTripCase{"NAME prefix", "NAMEx", "c", 3, 4, 4, 1},
                    RoundTripCase{"OBJSENSE prefix", "ObjSense_x", "c", 3, 4, 4, 1},
                    RoundTripCase{"QCMATRIX prefix", "QCMATRIX1", "c", 3, 4, 4, 1},
                    RoundTripCase{"rows named by headers", "x", "NAME", 3, 4, 4, 1},
                    RoundTripCase{"row named RHS", "x", "RHS", 3, 4, 4, 1},
                    RoundTripCase{"row named objsense", "x", "objsense", 3, 4, 4, 1},
                    RoundTripCase{"column named by a sense", "MAX", "c", 3, 4, 4, 1},
                    RoundTripCase{"row named BOOKMARKER", "x", "BOOKMARKER", 3, 4, 4, 1},
                    RoundTripCase{"column named MARKER", "MARKER", "INTORG", 3, 4, 4, 1},
                    RoundTripCase{"tiny coefficient", "x", "c", 1e-20, 4, 4, 1},
                    RoundTripCase{"subnormal bound", "x", "c", 3, kTiny, 4, 1},
                    RoundTripCase{"tiny right side", "x", "c", 3, 4, -1e-300, 1},
                    RoundTripCase{"negative zero right side", "x", "c", 3, 4, -0.0, 1},
                    RoundTripCase{"odd subnormal product", "x", "c", 3, 4, 4, 3 * kTiny},
                    RoundTripCase{"tiny product", "x", "c", 3, 4, 4, 0x1p-60},
                    RoundTripCase{"infinite product", "x", "c", 3, 4, 4, kInf},
                    RoundTripCase{"negative infinite product", "x", "c", 3, 4, 4, -kInf}));

// Names the text cannot carry are refused, naming them; what does not show stands as its code.
TEST(MpsWriterTest, RefusesNamesThatDoNotReadBack) {
  // Spaces and other whitespace are refused in constraint names. Characters that would not show
  // are written in the message as {U+XXXX} codes.
  const std::pair<const char*, const char*> constraints[] = {
      {"capacity limit", "constraint name 'capacity limit'"},
      {"a 1.0", "constraint name 'a 1.0'"},
      {"a\tb", "constraint name 'a{U+0009}b'"},
      {"a\u3000b", "constraint name 'a{U+3000}b'"},
      {"a\u0085", "constraint name 'a{U+0085}'"},
  };
  // Each name is the only constraint in a fresh fixture, so the message can only name it.
  for (const auto& [name, message] : constraints) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    f.constraint(name, f.expr({{x, 1}}), Comparator::Le, 4);
    EXPECT_EQ(f.text(),
              std::string("error: translation error: MPS files cannot carry the ") + message);
  }
  // Model names are refused for whitespace and also for control characters such as U+0001, U+007F
  // and U+0090. The accepted model below shows that constraint names may keep such control
  // characters.
  const std::pair<const char*, const char*> models[] = {
      {"my model", "'my model'"}, {"a\nb", "'a{U+000A}b'"},   {"a\u2028b", "'a{U+2028}b'"},
      {"a\x01z", "'a{U+0001}z'"}, {"a\x7f", "'a{U+007F}'"},   {"a\u0090", "'a{U+0090}'"},
      {"tab\t", "'tab{U+0009}'"}, {"\u00a0x", "'{U+00A0}x'"},
  };
  for (const auto& [name, message] : models) {
    Fixture f;
    f.m.name = name;
    EXPECT_EQ(
        f.text(),
        std::string("error: translation error: MPS files cannot carry the model name ") + message);
  }
  // Other characters stay, control characters in constraint names too.
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  // The model name keeps a non-ASCII letter and punctuation. The constraint name keeps U+0001 and
  // U+200B, and both read back unchanged.
  f.m.name = "caf\u00e9*#";
  f.constraint("a\x01z\u200b", f.expr({{x, 1}}), Comparator::Le, 4);
  const auto back = read_mps(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// A column name leads its lines: a section header word, in any case, is refused as a variable
// name, wherever the variable stands (a linear term, a square in QUADOBJ or QCMATRIX only).
TEST(MpsWriterTest, RefusesSectionWordsAsVariableNames) {
  // Every listed header word is refused whatever its letter case.
  for (const char* name :
       {"NAME",   "name",   "ObjSense", "ROWS",        "columns",   "RHS",        "Ranges",
        "BOUND",  "bounds", "QUADOBJ",  "qmatrix",     "QSection",  "QCMATRIX",   "csection",
        "sets",   "SOS",    "UserCuts", "DelayedRows", "ModelCuts", "Indicators", "GenCons",
        "PwlObj", "PwlNam", "PwlCon",   "ENDATA",      "endata"}) {
    // In place 0 v is a linear objective term. In place 1 it appears only in a product with w in
    // the objective. In place 2 it appears only as a square on the constraint's left side. w's
    // linear term keeps the constraint non-empty in every place.
    for (const int place : {0, 1, 2}) {
      Fixture f;
      const uint32_t v = f.var(name, Vtype::Integer, LazyBounds{F(0), F(7)});
      const uint32_t w = f.var("w", Vtype::Real);
      Expression lhs = f.expr({{w, 1}});
      if (place == 0) f.m.objective = f.expr({{v, 2}, {w, 1}});
      if (place == 1) f.quad(f.m.objective, v, w, 1);
      if (place == 2) f.quad(lhs, v, v, 1);
      f.constraint("c", lhs, Comparator::Le, 4);
      EXPECT_EQ(f.text(), std::string("error: translation error: MPS files cannot carry the "
                                      "variable name '") +
                              name + "': it is a word of the MPS format")
          << place;
    }
  }
  // Words no reader takes for a header, and longer words, read back as written.
  for (const char* name : {"MAX", "min", "MARKER", "OBJ", "RHS1", "NAMES", "Endatas", "ROW"}) {
    // These names are accepted as written, and reading back gives the same dump.
    Fixture f;
    const uint32_t v = f.var(name, Vtype::Integer, LazyBounds{F(0), F(7)});
    f.m.objective = f.expr({{v, 2}});
    const auto back = read_mps(f.text());
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(dump(*back), dump(f.m)) << name;
  }
}

// One model holds a binary, a bounded integer, a half-bounded real and a free real, with max
// sense, an objective constant, and squares and products on both sides.
TEST(MpsWriterTest, ReadsBackToTheSameModel) {
  Fixture f;
  const uint32_t a = f.var("a", Vtype::Binary);
  const uint32_t i = f.var("i", Vtype::Integer, LazyBounds{F(-5), F(5)});
  const uint32_t r = f.var("r", Vtype::Real, LazyBounds{F(-1.5), U});
  const uint32_t s = f.var("s", Vtype::Real, LazyBounds{U, U});
  f.m.name = "round";
  f.m.sense = Sense::Max;
  f.m.objective = f.expr({{a, 0.1}, {i, -3}, {r, 1e-7}, {s, 1}}, 4.25);
  f.quad(f.m.objective, a, r, 1.5);
  f.quad(f.m.objective, s, s, -0.5);
  Expression lhs = f.expr({{a, 1}, {s, -2}});
  f.quad(lhs, i, r, 3);
  f.quad(lhs, r, r, 0.25);
  f.constraint("first", lhs, Comparator::Ge, -7);
  f.constraint("second", f.expr({{i, 2}}), Comparator::Eq, 0.3);
  const std::string text = f.text();
  const auto back = read_mps(text);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
  // Writing the read-back model must give byte for byte the same text as the first write.
  EXPECT_EQ(write_mps(*back).value(), text);
}

}  // namespace
}  // namespace ov
