// Tests of the LP writer: layout, expression texts (also against the piece-by-piece rules over
// random expressions), name lists, refusals, and reading the text back.
#include "translate/model/lp/back_translate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>

#include "../model_dump.hpp"
#include "../writer_fixture.hpp"
#include "base/number_text.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/content_equality.hpp"
#include "core/utils/text_quote.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/mps/back_translate.hpp"

namespace ov {
namespace {

using translate_testing::dump;

const auto F = [](double v) { return Bound::finite(v); };
const Bound U = Bound::unbounded();

struct Fixture : translate_testing::WriterFixture {
  std::string text() {
    auto out = write_lp(m);
    return out ? *out : "error: " + out.error().display();
  }
};

// "same" when the model's text reads back as the model (by content both ways, and its name),
// else the writer's refusal or what came back instead.
std::string round_trip(const Model& m) {
  const auto text = write_lp(m);
  if (!text) return "error: " + text.error().display();
  const auto back = read_lp(*text);
  if (!back) return "unreadable: " + back.error().display() + "\n" + *text;
  if (models_equal_in_content(m, *back).value() && models_equal_in_content(*back, m).value() &&
      back->name == m.name)
    return "same";
  return "other model:\n" + dump(*back) + "from:\n" + *text;
}

TEST(LpWriterTest, EmptyModel) {
  Fixture f;
  EXPECT_EQ(
      f.text(),
      "\\ Model unnamed\n\\ Problem name: unnamed\n\nMinimize\n\nSubject To\n\nBounds\n\n\nEnd");
}

TEST(LpWriterTest, WholeModel) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Integer, LazyBounds{F(0), F(10)});
  const uint32_t b = f.var("b", Vtype::Binary);
  f.var("unused_int", Vtype::Integer, LazyBounds{U, F(5)});
  f.var("unused_bin", Vtype::Binary);
  const uint32_t z = f.var("z", Vtype::Real, LazyBounds{U, U});
  f.m.name = "demo";
  f.m.sense = Sense::Max;
  f.m.objective = f.expr({{x, 3}, {y, -2}}, 1.5);
  f.quad(f.m.objective, x, y, 2.0);
  f.constraint("c0", f.expr({{x, 1}, {b, 1}}), Comparator::Le, 4);
  f.constraint("c1", f.expr({{z, -1}}), Comparator::Ge, -2.5);
  f.constraint("c2", f.expr({}), Comparator::Eq, 0);
  EXPECT_EQ(f.text(),
            "\\ Model demo\n"
            "\\ Problem name: demo\n"
            "\n"
            "Maximize\n"
            " [ 4 x * y ] / 2 + 3 x - 2 y + 0 b + 0 z + 1.5\n"
            "Subject To\n"
            " c0: 1 x + 1 b <= 4\n"
            " c1: - 1 z >= -2.5\n"
            " c2:  = 0\n"
            "Bounds\n"
            " x >= 0\n"
            " 0 <= y <= 10\n"
            " -inf <= unused_int <= 5\n"
            " z free\n"
            "Binaries\n"
            " b\n"
            "Generals\n"
            " y\n"
            "End");
}

TEST(LpWriterTest, ListsAndTheirEmptyLines) {
  Fixture f;
  const uint32_t b = f.var("b", Vtype::Binary);
  f.m.objective = f.expr({{b, 1}});
  EXPECT_EQ(f.text().substr(f.text().find("Bounds")), "Bounds\n\nBinaries\n b\n\nEnd");
  Fixture g;
  const uint32_t i = g.var("i", Vtype::Integer);
  g.m.objective = g.expr({{i, 1}});
  EXPECT_EQ(g.text().substr(g.text().find("Bounds")), "Bounds\n i >= 0\nGenerals\n i\nEnd");
}

TEST(LpWriterTest, ProductsInObjectiveAndConstraints) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real);
  f.m.sense = Sense::Max;
  f.quad(f.m.objective, x, y, 2.0);
  Expression lhs(f.env);
  f.quad(lhs, x, y, 1.0);
  f.constraint("c0", lhs, Comparator::Le, 1);
  EXPECT_NE(f.text().find("Maximize\n [ 4 x * y ] / 2\nSubject To\n c0: [ 1 x * y ] <= 1\n"),
            std::string::npos);
}

TEST(LpWriterTest, ExpressionPieces) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real);
  const uint32_t z = f.var("z", Vtype::Real);
  const std::vector<uint32_t> extra{z};
  Expression e = f.expr({{x, 3}, {y, -2}}, 1.5);
  EXPECT_EQ(write_lp_expression(e, extra, LpExpressionMode::Objective).value(),
            " 3 x - 2 y + 0 z + 1.5");
  f.quad(e, x, y, 2.0);
  EXPECT_EQ(write_lp_expression(e, extra, LpExpressionMode::Objective).value(),
            " [ 4 x * y ] / 2 + 3 x - 2 y + 0 z + 1.5");
  EXPECT_EQ(write_lp_expression(e, extra, LpExpressionMode::Constraint).value(),
            "[ 2 x * y ] + 3 x - 2 y + 1.5");
  Expression negative = f.expr({{x, -3}});
  f.quad(negative, x, y, -0.5);
  EXPECT_EQ(write_lp_expression(negative, {}, LpExpressionMode::Objective).value(),
            " [ - 1 x * y ] / 2 - 3 x");
  Expression tiny = f.expr({{x, 1e-7}, {y, 3e21}}, -1e21);
  EXPECT_EQ(write_lp_expression(tiny, {}, LpExpressionMode::Constraint).value(),
            "0.0000001 x + 3000000000000000000000 y - 1000000000000000000000");
  EXPECT_EQ(write_lp_expression(Expression(f.env), {}, LpExpressionMode::Objective).value(), "");
}

TEST(LpWriterTest, ObjectiveWithoutTermsListsTheConstraintVariables) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real);
  f.constraint("c0", f.expr({{y, 1}, {x, 1}}), Comparator::Le, 1);
  EXPECT_NE(f.text().find("Minimize\n + 0 x + 0 y\n"), std::string::npos);
}

// A sense header over an empty section sets no sense when read, so a maximised objective without
// terms is written as 0.
TEST(LpWriterTest, AMaximisedObjectiveWithoutTermsKeepsItsSense) {
  const std::pair<Sense, bool> cases[] = {
      {Sense::Max, false}, {Sense::Max, true}, {Sense::Min, false}, {Sense::Min, true}};
  for (const auto& [sense, zero_constraint] : cases) {
    Fixture f;
    f.m.sense = sense;
    if (zero_constraint) {
      const uint32_t x = f.var("x", Vtype::Real);
      f.constraint("c0", f.expr({{x, 0}}), Comparator::Le, 1);
    }
    const bool max = sense == Sense::Max;
    EXPECT_NE(f.text().find(max ? "\nMaximize\n 0\nSubject To\n" : "\nMinimize\n\nSubject To\n"),
              std::string::npos)
        << f.text();
    const auto back = read_lp(f.text());
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->sense, sense) << f.text();
  }
}

TEST(LpWriterTest, NameListsWrapBefore89Bytes) {
  Fixture f;
  Expression objective(f.env);
  for (int i = 10; i < 40; ++i)
    objective.linear.add_term(f.var("b" + std::to_string(i), Vtype::Binary), 1.0);
  f.m.objective = objective;
  std::string line1 = " b10";
  for (int i = 11; i < 32; ++i) line1 += " b" + std::to_string(i);
  ASSERT_EQ(line1.size() - 1, 87u);
  const std::string text = f.text();
  EXPECT_NE(text.find("Binaries\n" + line1 + "\nb32 b33 b34 b35 b36 b37 b38 b39\n\nEnd"),
            std::string::npos);
  const std::string long_name(100, 'a');
  const std::string_view names[] = {"x", long_name, "y"};
  EXPECT_EQ(wrap_lp_names(names), (std::vector<std::string>{"x", long_name, "y"}));
  EXPECT_TRUE(wrap_lp_names({}).empty());
}

TEST(LpWriterTest, Refusals) {
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  const uint32_t y = f.var("y", Vtype::Real);
  const uint32_t z = f.var("z", Vtype::Real);
  Expression cubic(f.env);
  cubic.higher_order.emplace().entry(std::vector<uint32_t>{x, y, z}) = 1.0;
  f.m.objective = cubic;
  EXPECT_EQ(
      f.text(),
      "error: translation error: cannot create an LP file from a model with higher order terms");
  f.m.objective = Expression(f.env);
  f.constraint("c0", f.expr({{x, 1}}), Comparator::Le, 1);
  f.constraint("c1", f.expr({{y, 1}}), Comparator::Le, 1);
  f.constraint("c2", cubic, Comparator::Le, 1);
  EXPECT_EQ(
      f.text(),
      "error: translation error: cannot create an LP file from a model with higher order terms");
  Fixture g;
  g.var("s", Vtype::Spin);
  EXPECT_EQ(g.text(), "error: translation error: LP files cannot contain variables of type SPIN");
  Fixture h;
  const VarRef b = Environment::add_variable(h.env, "b", Vtype::Binary, std::nullopt).value();
  const VarRef not_b = b.invert().value();
  h.m.objective = h.expr({{not_b.idx(), 1}});
  EXPECT_EQ(h.text(),
            "error: translation error: LP files cannot contain inverted binary variables");
  h.m.objective = h.expr({{b.idx(), 1}});
  EXPECT_EQ(h.text().substr(h.text().find("Bounds")), "Bounds\n\nBinaries\n b\n\nEnd");
}

// Numbers the reader would read back as names ("inf", "NaN") or as other numbers: the model
// is refused, naming where the number stands.
TEST(LpWriterTest, RefusesNumbersThatDoNotReadBack) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    double value;
    // objective term, objective constant, square, constraint term, offset, rhs, or rhs less an
    // offset of the other sign that overflows
    const char* place;
    const char* message;
  };
  const Case cases[] = {
      {kInf, "term", "inf in the objective"},
      {-kInf, "term", "-inf in the objective"},
      {nan, "constant", "NaN in the objective"},
      {kInf, "constant", "inf in the objective"},
      {1e308, "square", "1e308 in the objective"},
      {nan, "constraint term", "NaN in constraint 'c0'"},
      {kInf, "constraint square", "inf in constraint 'c0'"},
      {-kInf, "offset", "-inf in constraint 'c0'"},
      {nan, "rhs", "NaN in constraint 'c0'"},
      {1.5e308, "overflow", "1.5e308 in constraint 'c0'"},
      {kInf, "offset against inf", "inf in constraint 'c0'"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    const std::string place = c.place;
    f.m.objective =
        f.expr({{x, place == "term" ? c.value : 1.0}}, place == "constant" ? c.value : 0.0);
    if (place == "square") f.quad(f.m.objective, x, x, c.value);
    const double offset = place == "offset" || place == "offset against inf" ? c.value
                          : place == "overflow"                              ? -c.value
                                                                             : 0.0;
    Expression lhs = f.expr({{x, place == "constraint term" ? c.value : 1.0}}, offset);
    if (place == "constraint square") f.quad(lhs, x, x, c.value);
    const double rhs = place == "rhs" || place == "overflow" ? c.value
                       : place == "offset against inf"       ? c.value
                                                             : 1.0;
    f.constraint("c0", lhs, Comparator::Le, rhs);
    EXPECT_EQ(f.text(), std::string("error: translation error: LP files cannot carry the number ") +
                            c.message)
        << c.place;
  }
  // Infinite right sides read back as they are; so does a doubled coefficient within range.
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  f.m.objective = f.expr({{x, 1}});
  f.quad(f.m.objective, x, x, 8e307);
  f.constraint("c0", f.expr({{x, 1}}), Comparator::Le, kInf);
  f.constraint("c1", f.expr({{x, 1}}), Comparator::Ge, -kInf);
  const auto back = read_lp(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// A constraint's line has no constant on its left (HiGHS drops one there without a word): its
// right-hand number is the right side less the constant, in every form of the row. The text
// reads back as the model with the constant moved, so with the same feasible set.
TEST(LpWriterTest, ALeftSideConstantMovesToTheRightSide) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    double offset;
    double rhs;
    const char* row;  // the line of constraint c, its comparator <= unless the row says
    bool quadratic;   // a product 2 x y joins the left side
    bool empty;       // the left side has no terms
  };
  const Case cases[] = {
      {"positive", 1, 2, " c: 1 x + 1 y <= 1", false, false},
      {"negative", -2, 0, " c: 1 x + 1 y <= 2", false, false},
      {"fractional", 0.5, 1.75, " c: 1 x + 1 y <= 1.25", false, false},
      {"inexact difference", 0.1, 0.3, " c: 1 x + 1 y <= 0.19999999999999998", false, false},
      {"zero", 0, -4, " c: 1 x + 1 y <= -4", false, false},
      {"negative zero", -0.0, -0.0, " c: 1 x + 1 y <= -0", false, false},
      {"infinite right side", 3, kInf, " c: 1 x + 1 y <= inf", false, false},
      {"quadratic group", -1.5, 4, " c: [ 2 x * y ] + 1 x + 1 y <= 5.5", true, false},
      {"quadratic group alone", 2, 1, " c: [ 2 x * y ] <= -1", true, true},
      {"empty left side", 3, 5, " c:  <= 2", false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    const uint32_t y = f.var("y", Vtype::Real);
    f.m.objective = f.expr({{x, 1}, {y, -1}}, 0.5);
    Expression lhs = c.empty ? f.expr({{x, 0}}, c.offset) : f.expr({{x, 1}, {y, 1}}, c.offset);
    if (c.quadratic) f.quad(lhs, x, y, 2);
    f.constraint("c", lhs, Comparator::Le, c.rhs);
    const std::string text = f.text();
    EXPECT_NE(text.find("\nSubject To\n" + std::string(c.row) + "\nBounds\n"), std::string::npos)
        << c.label << "\n"
        << text;
    // The objective keeps its constant.
    EXPECT_NE(text.find("\nMinimize\n 1 x - 1 y + 0.5\n"), std::string::npos) << c.label;
    // Without the constant the text is the same as it was.
    Fixture g;
    const uint32_t gx = g.var("x", Vtype::Real);
    const uint32_t gy = g.var("y", Vtype::Real);
    g.m.objective = g.expr({{gx, 1}, {gy, -1}}, 0.5);
    Expression moved = c.empty ? g.expr({{gx, 0}}) : g.expr({{gx, 1}, {gy, 1}});
    if (c.quadratic) g.quad(moved, gx, gy, 2);
    g.constraint("c", moved, Comparator::Le, c.offset == 0.0 ? c.rhs : c.rhs - c.offset);
    EXPECT_EQ(text, g.text()) << c.label;
    const auto back = read_lp(text);
    ASSERT_TRUE(back) << c.label << ": " << back.error().display();
    EXPECT_EQ(dump(*back), dump(g.m)) << c.label;
  }
  // Each comparator, and a binary row as binary-spin leaves it (s = 2 b - 1 in s + t >= 0).
  Fixture f;
  const uint32_t a = f.var("b_s", Vtype::Binary);
  const uint32_t b = f.var("b_t", Vtype::Binary);
  f.m.objective = f.expr({{a, 1}, {b, 1}});
  f.constraint("c", f.expr({{a, 2}, {b, 2}}, -2), Comparator::Ge, 0);
  f.constraint("d", f.expr({{a, 1}, {b, -1}}, 1), Comparator::Eq, 2);
  f.constraint("e", f.expr({{a, -1}}, -0.25), Comparator::Le, -0.25);
  EXPECT_NE(f.text().find("\nSubject To\n c: 2 b_s + 2 b_t >= 2\n d: 1 b_s - 1 b_t = 1\n"
                          " e: - 1 b_s <= 0\n"),
            std::string::npos)
      << f.text();
}

// A constraint line is "name: side comparator number"; names that would not read back whole
// are refused, quoted with what does not show by its code.
TEST(LpWriterTest, RefusesConstraintNamesThatDoNotReadBack) {
  const std::pair<const char*, const char*> refused[] = {
      {"a<=b<=c", "a<=b<=c"}, {"a:b", "a:b"}, {"a\\b", "a\\b"}, {"a\nb", "a{U+000A}b"},
      {"a ", "a "},           {" a", " a"},   {"a>b", "a>b"},   {"a=b", "a=b"},
  };
  for (const auto& [name, shown] : refused) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    f.m.objective = f.expr({{x, 1}});
    f.constraint(name, f.expr({{x, 1}}), Comparator::Eq, 1);
    EXPECT_EQ(f.text(), std::string("error: translation error: LP files cannot carry the "
                                    "constraint name '") +
                            shown + "'");
  }
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  f.m.objective = f.expr({{x, 1}});
  f.constraint("my_row[1](a,b)", f.expr({{x, 1}}), Comparator::Le, 1);
  f.constraint("a\u200bb", f.expr({{x, 1}}), Comparator::Le, 2);
  f.constraint("\u540d\u524d.x", f.expr({{x, 1}}), Comparator::Le, 3);
  const auto back = read_lp(f.text());
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
}

// White space anywhere in a constraint name is refused, as the MPS writer refuses it: the reader
// here trims it at the ends, and HiGHS reads "st k2:" as the header "st" and a row "k2" and
// refuses most other names of two words.
TEST(LpWriterTest, RefusesConstraintNamesHoldingWhiteSpaceAsMpsDoes) {
  const std::pair<const char*, const char*> refused[] = {
      {"st k2", "st k2"},
      {"s.t. x", "s.t. x"},
      {"a b", "a b"},
      {"a\u00a0b", "a{U+00A0}b"},
      {"a\tb", "a{U+0009}b"},
      {"a\u3000b", "a{U+3000}b"},
      {"a\u2003b", "a{U+2003}b"},
      {"a\u2028b", "a{U+2028}b"},
      {"x\u0085y", "x{U+0085}y"},
      {"\u1680a", "{U+1680}a"},
      {"a\u3000", "a{U+3000}"},
      {"a\u00a0", "a{U+00A0}"},
      {"a\t", "a{U+0009}"},
      {"subject to", "subject to"},
      {"\u540d \t x", "\u540d {U+0009} x"},
  };
  for (const auto& [name, shown] : refused) {
    Fixture f;
    const uint32_t x = f.var("x", Vtype::Real);
    f.m.objective = f.expr({{x, 1}});
    f.constraint("c0", f.expr({{x, 2}}), Comparator::Ge, 0);
    f.constraint(name, f.expr({{x, 1}}), Comparator::Le, 1);
    EXPECT_EQ(f.text(), std::string("error: translation error: LP files cannot carry the "
                                    "constraint name '") +
                            shown + "'");
    const auto mps = write_mps(f.m);
    ASSERT_FALSE(mps) << name;
    EXPECT_EQ(mps.error().display(),
              std::string("translation error: MPS files cannot carry the constraint name '") +
                  shown + "'");
  }
}

// A variable whatever its name, as decoded data may hold it: the name rules are not applied.
uint32_t raw_variable(const EnvHandle& env, const std::string& name, Vtype vtype) {
  auto guard = env.write();
  const uint32_t idx = guard->next_idx();
  Bounds bounds;
  if (vtype == Vtype::Binary) bounds.upper = Bound::finite(1.0);
  EXPECT_TRUE(guard->insert_variable(idx, Variable{bounds, name, std::nullopt, vtype}));
  guard->set_next_idx(idx + 1);
  return idx;
}

// The writer writes a variable name only when the reader reads it back as itself: a letter,
// then ASCII letters, digits and "_". Every printable ASCII character and a few others, at the
// start, inside and at the end of a name, for each type that the writer names.
TEST(LpWriterTest, WritesOnlyVariableNamesThatReadBack) {
  std::vector<std::string> characters;
  for (char c = 0x20; c < 0x7f; ++c) characters.emplace_back(1, c);
  for (const char* c : {"\t", "\u00e9", "\u2018", "\u2019", "\u3000", "\u0661", "\u00b2", "\u00df"})
    characters.emplace_back(c);
  const auto readable = [](const std::string& name) {
    const auto word = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')
               ? std::all_of(name.begin(), name.end(), word)
               : false;
  };
  size_t written = 0;
  for (const std::string& c : characters) {
    for (const std::string& name : {c + "a", "a" + c + "b", "a" + c}) {
      for (const Vtype vtype : {Vtype::Binary, Vtype::Integer, Vtype::Real}) {
        Fixture f;
        const uint32_t v = raw_variable(f.env, name, vtype);
        f.m.objective = f.expr({{v, 2}});
        if (vtype == Vtype::Real) f.constraint("c", f.expr({{v, 1}}), Comparator::Le, 3);
        const std::string result = round_trip(f.m);
        if (readable(name)) {
          EXPECT_EQ(result, "same") << name;
          ++written;
        } else {
          EXPECT_EQ(result, "error: translation error: LP files cannot carry the variable name '" +
                                ov::quoted(name) + "'");
        }
      }
    }
  }
  EXPECT_EQ(written, 3u * (2 * 26 + 2 * 63));  // letters lead, or follow "a" at both places
}

// Names are written one after another on the lines of the lists: no line may read as a header
// that two names make ("user cuts"), on the first line of a list or a later one.
TEST(LpWriterTest, NoLineOfAListReadsAsAHeader) {
  const std::vector<std::vector<std::string>> lists = {
      {"user", "cuts"}, {"LAZY", "constraints"}, {"x", "Lazy", "Constraints"}, {"Cuts", "user"}};
  for (const Vtype vtype : {Vtype::Binary, Vtype::Integer}) {
    for (const auto& list : lists) {
      // Ten names of eight bytes fill the first line: the last names make the second line.
      for (const bool second_line : {false, true}) {
        Fixture f;
        Expression objective(f.env);
        if (second_line) {
          for (int k = 0; k < 10; ++k)
            objective.linear.add_term(f.var("name000" + std::to_string(k), vtype), 1.0);
        }
        for (const std::string& name : list) objective.linear.add_term(f.var(name, vtype), 1.0);
        f.m.objective = objective;
        EXPECT_EQ(round_trip(f.m), "same") << list.front() << " " << second_line;
      }
    }
  }
  Fixture f;
  const uint32_t a = f.var("user", Vtype::Binary);
  const uint32_t b = f.var("cuts", Vtype::Binary);
  f.m.objective = f.expr({{a, 1}, {b, 1}});
  EXPECT_NE(f.text().find("Binaries\n user cuts user\n"), std::string::npos) << f.text();
}

// Section header words, in any case, are refused as variable names: HiGHS and dimod read them as
// headers where the text has a name (a list of integers named "semi" and "w" reads as two
// continuous variables). The first words of "subject to" and "such that" are refused too, where
// a list could put the pair side by side. A constraint's name stands before its ":", where it
// reads back as written, whatever word it is, unless it holds white space.
enum class AsName { Refused, ReadBack, Impossible };  // as a variable name

struct WordCase {
  const char* name;
  AsName variable;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class LpFormatWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(LpFormatWordTest, RefusedOrReadBack) {
  const WordCase& c = GetParam();
  const std::string refusal = "error: translation error: LP files cannot carry the ";
  const std::string reason = std::string(" name '") + c.name + "': it is a word of the LP format";
  // Each place a variable name stands: a list, a bounds line, an unused variable's bounds line.
  for (const Vtype vtype : {Vtype::Binary, Vtype::Integer, Vtype::Real}) {
    for (const bool used : {true, false}) {
      if (c.variable == AsName::Impossible || (!used && vtype == Vtype::Binary)) continue;
      Fixture f;
      const uint32_t v = f.var(c.name, vtype);
      const uint32_t w = f.var("w", Vtype::Integer, LazyBounds{F(-2), F(9)});
      f.m.objective = used ? f.expr({{v, 2}, {w, 1}}) : f.expr({{w, 1}});
      if (c.variable == AsName::Refused) {
        EXPECT_EQ(f.text(), refusal + "variable" + reason) << vtype_name(vtype) << " " << used;
      } else if (used) {
        EXPECT_EQ(round_trip(f.m), "same") << vtype_name(vtype);
      } else {
        // An unused integer variable comes back real; the text is written all the same.
        EXPECT_TRUE(write_lp(f.m).has_value()) << vtype_name(vtype);
      }
    }
  }
  // A constraint name of two words is refused for its white space.
  Fixture f;
  const uint32_t x = f.var("x", Vtype::Real);
  f.constraint(c.name, f.expr({{x, 1}}), Comparator::Le, 4);
  if (std::string_view(c.name).find(' ') == std::string_view::npos) {
    EXPECT_EQ(round_trip(f.m), "same");
  } else {
    EXPECT_EQ(round_trip(f.m), std::string("error: translation error: LP files cannot carry the "
                                           "constraint name '") +
                                   c.name + "'");
  }
}

constexpr AsName kRefused = AsName::Refused, kReadBack = AsName::ReadBack,
                 kNoVariable = AsName::Impossible;

INSTANTIATE_TEST_SUITE_P(
    Words, LpFormatWordTest,
    testing::Values(
        // Objective senses, long and short, and the British forms HiGHS reads.
        WordCase{"min", kRefused}, WordCase{"Minimize", kRefused}, WordCase{"MINIMUM", kRefused},
        WordCase{"minimise", kRefused}, WordCase{"max", kRefused}, WordCase{"maXimize", kRefused},
        WordCase{"maximum", kRefused}, WordCase{"MAXIMISE", kRefused},
        // The constraints header, the bounds, the integer, binary and other sections, the end.
        WordCase{"st", kRefused}, WordCase{"ST", kRefused}, WordCase{"bound", kRefused},
        WordCase{"Bounds", kRefused}, WordCase{"gen", kRefused}, WordCase{"general", kRefused},
        WordCase{"GENERALS", kRefused}, WordCase{"integer", kRefused},
        WordCase{"Integers", kRefused}, WordCase{"bin", kRefused}, WordCase{"binary", kRefused},
        WordCase{"BINARIES", kRefused}, WordCase{"semi", kRefused}, WordCase{"Semis", kRefused},
        WordCase{"sos", kRefused}, WordCase{"scenario", kRefused}, WordCase{"End", kRefused},
        // Headers only a constraint name can spell: a space (refused), a "." or a "-" in it.
        WordCase{"subject to", kNoVariable}, WordCase{"Such  That", kNoVariable},
        WordCase{"s.t.", kNoVariable}, WordCase{"semi-continuous", kNoVariable},
        WordCase{"user cuts", kNoVariable}, WordCase{"G.C.", kNoVariable},
        // The first words of two-word headers.
        WordCase{"subject", kRefused}, WordCase{"Such", kRefused},
        // Words that read back as written: the bound words, names that look like numbers, the
        // second words of the two-word headers, and longer words.
        WordCase{"to", kReadBack}, WordCase{"that", kReadBack}, WordCase{"free", kReadBack},
        WordCase{"e9", kReadBack}, WordCase{"E8cats", kReadBack}, WordCase{"ends", kReadBack},
        WordCase{"minimal", kReadBack}, WordCase{"sos1", kReadBack}, WordCase{"user", kReadBack},
        WordCase{"subjects", kReadBack}));

// The problem name is read from its comment line between the first ":" and the next, trimmed:
// names that would come back otherwise are refused.
TEST(LpWriterTest, ModelNamesReadBackOrAreRefused) {
  for (const char* name :
       {"", "unnamed", "my model", "a\\b", "Problem name", "x Problem Name y", "a  b", "a\u3000b",
        "\u00dcn\u00efcode \u540d\u524d", "End", "Subject To"}) {
    Fixture f;
    f.m.name = name;
    f.m.objective = f.expr({{f.var("x", Vtype::Real), 1}});
    EXPECT_EQ(round_trip(f.m), "same") << name;
  }
  const std::pair<const char*, const char*> refused[] = {
      {"x\nEnd", "x{U+000A}End"}, {"a:b", "a:b"},           {"  pad  ", "  pad  "},
      {"pad ", "pad "},           {" pad", " pad"},         {"a\tb", "a{U+0009}b"},
      {"a\rb", "a{U+000D}b"},     {"a\x7f", "a{U+007F}"},   {"x\u0085y", "x{U+0085}y"},
      {"a\u2028b", "a{U+2028}b"}, {"x\u3000", "x{U+3000}"}, {"\u00a0x", "{U+00A0}x"}};
  for (const auto& [name, shown] : refused) {
    Fixture f;
    f.m.name = name;
    EXPECT_EQ(f.text(),
              std::string("error: translation error: LP files cannot carry the model name '") +
                  shown + "'");
  }
}

// The expression text by the piece rules, literally: pieces, one join, then the replacements.
std::string piecewise(const Expression& e, std::span<const uint32_t> extra, bool objective) {
  std::vector<std::string> quad, lin;
  std::string constant;
  std::unordered_set<uint32_t> occurs;
  ExprTerms terms(e);
  while (auto t = terms.next()) {
    const auto name = [](const VarRef& v) { return v.name().value(); };
    if (t->variables.empty()) {
      constant = std::regex_replace("+" + number_text(t->coefficient), std::regex("\\+-"), "-");
    } else if (t->variables.size() == 1) {
      const std::string piece = number_text(t->coefficient) + " " + name(t->variables[0]);
      lin.push_back(lin.empty() ? piece : std::regex_replace("+" + piece, std::regex("\\+-"), "-"));
      occurs.insert(t->variables[0].idx());
    } else {
      const std::string piece = number_text(objective ? 2 * t->coefficient : t->coefficient) + " " +
                                name(t->variables[0]) + " * " + name(t->variables[1]);
      quad.push_back(quad.empty() ? piece
                                  : std::regex_replace("+" + piece, std::regex("\\+-"), "-"));
      occurs.insert(t->variables[0].idx());
      occurs.insert(t->variables[1].idx());
    }
  }
  std::vector<std::string> zeros;
  if (objective) {
    for (const uint32_t idx : extra) {
      if (!occurs.contains(idx)) zeros.push_back("+0 " + VarRef(e.environment, idx).name().value());
    }
  }
  std::vector<std::string> row;
  if (!quad.empty()) {
    row.push_back("[");
    row.insert(row.end(), quad.begin(), quad.end());
    row.push_back(objective ? "] / 2" : "]");
    if (!lin.empty() || !zeros.empty()) row.push_back("+");
  }
  row.insert(row.end(), lin.begin(), lin.end());
  row.insert(row.end(), zeros.begin(), zeros.end());
  if (!constant.empty()) row.push_back(constant);
  std::string joined;
  for (size_t i = 0; i < row.size(); ++i) joined += (i ? " " : "") + row[i];
  joined = std::regex_replace(joined, std::regex("-"), "- ");
  joined = std::regex_replace(joined, std::regex("\\+"), "+ ");
  joined = std::regex_replace(joined, std::regex("\\s+"), " ");
  joined = std::regex_replace(joined, std::regex("\\+ -"), "-");
  return objective && !joined.empty() ? " " + joined : joined;
}

// Names that the variable rules refuse but an environment may still hold (decoded data): the
// text rules apply to them as to any piece.
uint32_t raw_variable(const EnvHandle& env, const std::string& name) {
  return raw_variable(env, name, Vtype::Real);
}

TEST(LpWriterTest, TextRulesApplyToOddNames) {
  Fixture f;
  const uint32_t a = raw_variable(f.env, "p\u00a0q");
  const uint32_t b = raw_variable(f.env, "r-s");
  Expression e = f.expr({{a, 1}, {b, -2}});
  EXPECT_EQ(write_lp_expression(e, {}, LpExpressionMode::Constraint).value(), "1 p q - 2 r- s");
}

TEST(LpWriterTest, ExpressionTextFollowsThePieceRules) {
  Fixture f;
  std::vector<uint32_t> vars;
  for (const char* name : {"a", "b", "c", "d"}) vars.push_back(f.var(name, Vtype::Real));
  for (const char* name : {"p q", "r-s", "t+u", "\x01v", "", "w\t \n"})
    vars.push_back(raw_variable(f.env, name));
  const double values[] = {1,
                           -1,
                           2.5,
                           -0.125,
                           0,
                           1e-7,
                           3e21,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan("")};
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Expression e(f.env, rng() % 3 == 0 ? values[rng() % std::size(values)] : 0.0);
    const auto pick = [&] { return vars[rng() % vars.size()]; };
    for (int k = rng() % 5; k > 0; --k)
      e.linear.biases.entry(pick()) = values[rng() % std::size(values)];
    for (int k = rng() % 4; k > 0; --k)
      f.quad(e, pick(), pick(), values[rng() % std::size(values)]);
    std::vector<uint32_t> extra;
    for (const uint32_t v : vars) {
      if (rng() % 2) extra.push_back(v);
    }
    // An infinity or a NaN has no LP text that reads back: the expression is refused.
    bool finite = true;
    ExprTerms terms(e);
    while (auto t = terms.next()) finite = finite && std::isfinite(t->coefficient);
    for (const bool objective : {true, false}) {
      const auto mode = objective ? LpExpressionMode::Objective : LpExpressionMode::Constraint;
      const auto text = write_lp_expression(e, extra, mode);
      if (!finite) {
        ASSERT_FALSE(text) << round;
        continue;
      }
      ASSERT_EQ(text.value(), piecewise(e, extra, objective)) << round;
    }
  }
}

TEST(LpWriterTest, ReadsBackToTheSameModel) {
  Fixture f;
  const uint32_t a = f.var("a", Vtype::Binary);
  const uint32_t i = f.var("i", Vtype::Integer, LazyBounds{F(-5), F(5)});
  const uint32_t r = f.var("r", Vtype::Real, LazyBounds{F(-1.5), U});
  const uint32_t s = f.var("s", Vtype::Real, LazyBounds{U, U});
  f.m.name = "round";
  f.m.sense = Sense::Max;
  f.m.objective = f.expr({{a, 0.1}, {i, -3}, {r, 1e-7}}, 4.25);
  f.quad(f.m.objective, a, r, 1.5);
  f.quad(f.m.objective, s, s, -0.5);
  Expression lhs = f.expr({{a, 1}, {s, -2}});
  f.quad(lhs, i, r, 3);
  f.constraint("first", lhs, Comparator::Ge, -7);
  f.constraint("second", f.expr({{i, 2}}), Comparator::Eq, 0.3);
  const std::string text = f.text();
  const auto back = read_lp(text);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(dump(*back), dump(f.m));
  EXPECT_EQ(write_lp(*back).value(), text);
}

}  // namespace
}  // namespace ov
