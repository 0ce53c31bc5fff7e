// Tests of the LP expression tokenizer.
#include "translate/model/lp/tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../case_name.hpp"
#include "base/number_text.hpp"
#include "translate/model/name_table.hpp"

namespace ov {
namespace {

std::string tokens(std::string_view text) {
  const auto list = tokenize_lp(text);
  if (!list) return "error: " + list.error().display();
  std::string out;
  for (const LpToken& t : *list) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case LpTokenKind::Number:
        out += number_text(t.number);
        break;
      case LpTokenKind::Identifier:
        out += "<" + std::string(t.name) + ">";
        break;
      case LpTokenKind::Plus:
        out += '+';
        break;
      case LpTokenKind::Minus:
        out += '-';
        break;
      case LpTokenKind::Star:
        out += '*';
        break;
      case LpTokenKind::Caret:
        out += '^';
        break;
      case LpTokenKind::LParen:
        out += '(';
        break;
      case LpTokenKind::RParen:
        out += ')';
        break;
    }
  }
  return out;
}

struct Case {
  const char* text;
  const char* tokens;
};

void PrintTo(const Case& c, std::ostream* os) { translate_testing::print_escaped(c.text, os); }

class LpTokenizerTest : public testing::TestWithParam<Case> {};

constexpr const char* kGroupDivisor =
    "error: translation error: Unexpected character: /: '[ ... ] / 2' halves a group, and no "
    "other division is read";

constexpr const char* kHalvedPower =
    "error: translation error: Unexpected character: ^: '[ ... ] / 2' halves a group, and no "
    "other division is read";
constexpr const char* kGroupPower =
    "error: translation error: Unexpected character: ^: '^' raises a number or a variable, not a "
    "group";
constexpr const char* kPowerPower =
    "error: translation error: Unexpected character: ^: '^' raises a number or a variable, not a "
    "power";
constexpr const char* kNothingToRaise =
    "error: translation error: Unexpected character: ^: '^' raises a number or a variable, and "
    "none stands before it";

TEST_P(LpTokenizerTest, Tokens) {
  EXPECT_EQ(tokens(GetParam().text), GetParam().tokens) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LpTokenizerTest,
    testing::Values(
        Case{"", ""}, Case{"  3 x^2 ", "3 <x> ^ 2"}, Case{"- 2.5 x1_a * y", "- 2.5 <x1_a> * <y>"},
        Case{"x .1", "<x> 0.1"}, Case{"2x", "2 <x>"}, Case{"5. + .5", "5 + 0.5"},
        // Exponent form is one number; an "e" not followed by digits starts a name.
        Case{"3e5", "300000"}, Case{"1e-06 x", "0.000001 <x>"}, Case{"1.5E+2", "150"},
        Case{"3e", "3 <e>"}, Case{"2ex", "2 <ex>"}, Case{"1e-x", "1 <e> - <x>"},
        Case{"1e400", "inf"}, Case{"[ 4 x * y ] / 2", "( 0.5 * ( 4 <x> * <y> ) )"},
        Case{"[ x ]/2 y", "( 0.5 * ( <x> ) ) <y>"}, Case{"[ x ]", "( <x> )"},
        Case{"[ x ] y", "( <x> ) <y>"}, Case{"[ x", "( <x> )"},
        Case{"[a [b] c", "( <a> ( <b> ) ) <c>"}, Case{"[a [b", "( <a> ( <b> ) )"},
        Case{"(x) ]", "( <x> ) )"},
        Case{"\u00e9t\u00e9_1\u00b2 + x", "<\u00e9t\u00e9_1\u00b2> + <x>"},
        // A character that shows stands as itself, any other by its code.
        Case{"x / 2", "error: translation error: Unexpected character: /"},
        // The whole number after a group's "/" is read: 2 halves, whatever its form;
        // any other divisor is refused, never read as a factor.
        Case{"[ 4 x * y ] / 2.0", "( 0.5 * ( 4 <x> * <y> ) )"},
        Case{"[ 4 x * y ] / 2e0", "( 0.5 * ( 4 <x> * <y> ) )"},
        Case{"[ 4 x * y ] / 2. + z", "( 0.5 * ( 4 <x> * <y> ) ) + <z>"},
        Case{"[ x ] / 0.2e1", "( 0.5 * ( <x> ) )"}, Case{"[ 4 x * y ] / 3", kGroupDivisor},
        Case{"[ 4 x * y ] / 20", kGroupDivisor}, Case{"[ 4 x * y ] / 25", kGroupDivisor},
        Case{"[ 4 x * y ] / 2.5", kGroupDivisor}, Case{"[ x ] / 22", kGroupDivisor},
        Case{"[ x ] / y", kGroupDivisor}, Case{"[ x ] /", kGroupDivisor},
        Case{"[ x ] / 2.0.1", "error: translation error: Invalid number: 2.0.1"},
        Case{"[ x ] / 2e0.5", "error: translation error: Invalid number: 2e0.5"},
        Case{"[ x ] / 2D0", "error: translation error: Invalid number: 2D0"},
        Case{"x \u20ac", "error: translation error: Unexpected character: \u20ac"},
        Case{"x\ty", "error: translation error: Unexpected character: U+0009"},
        Case{"x \u00a0y", "error: translation error: Unexpected character: U+00A0"},
        Case{"x\u200by", "error: translation error: Unexpected character: U+200B"},
        Case{"x \x7f", "error: translation error: Unexpected character: U+007F"},
        Case{"x \r", "error: translation error: Unexpected character: U+000D"},
        Case{"[ x\fy ]", "error: translation error: Unexpected character: U+000C"},
        Case{"x \xff", "error: translation error: Unexpected character: U+FFFD"},
        Case{"1.2.3", "error: translation error: Invalid number: 1.2.3"},
        Case{". x", "error: translation error: Invalid number: ."},
        Case{"[ 1..2 ]", "error: translation error: Invalid number: 1..2"},
        // A point right after a number would start a second one multiplying it.
        Case{"1e5.5 x", "error: translation error: Invalid number: 1e5.5"},
        Case{"2 * 1E-5.5e3 x", "error: translation error: Invalid number: 1E-5.5e3"},
        Case{"1e5 .5", "100000 0.5"},
        // A combining mark after a name shows on nothing: named by its code.
        Case{"x\u0301 + y", "error: translation error: Unexpected character: U+0301"},
        Case{"3 x.1\u200b",
             "error: translation error: Invalid name in LP expression: "
             "'x.1{U+200B}' (names hold letters, digits and '_' only)"},
        // Names of other dialects would read as products: refused, named whole.
        Case{"3 x.1 + y",
             "error: translation error: Invalid name in LP expression: "
             "'x.1' (names hold letters, digits and '_' only)"},
        Case{"y[2]*z",
             "error: translation error: Invalid name in LP expression: "
             "'y[2]' (names hold letters, digits and '_' only)"},
        Case{"2 x(1,2)<=",
             "error: translation error: Invalid name in LP "
             "expression: 'x(1,2)' (names hold letters, digits and "
             "'_' only)"},
        Case{"2 _x1",
             "error: translation error: Invalid name in LP expression: "
             "'_x1' (names hold letters, digits and '_' only)"},
        Case{"2 .x",
             "error: translation error: Invalid name in LP expression: "
             "'.x' (names hold letters, digits and '_' only)"},
        Case{"x (1)", "<x> ( 1 )"}, Case{"2(x)", "2 ( <x> )"},
        // A Fortran exponent would read as a product with a variable D.
        Case{"1.0D+01 x", "error: translation error: Invalid number: 1.0D+01"},
        Case{"2d5", "error: translation error: Invalid number: 2d5"}, Case{"2 d5", "2 <d5>"},
        Case{"2dx", "2 <dx>"},
        // A "^" raises the number or name right before it; any other would be
        // skipped and leave its number a factor.
        Case{"2^3 x", "2 ^ 3 <x>"}, Case{"x ^ ^ 2", "<x> ^ ^ 2"},
        Case{"[ 4 x * y ] / 2 ^ 2", kHalvedPower}, Case{"[ x ^ 2 ] / 2^3", kHalvedPower},
        Case{"[ x ] ^ 2", kGroupPower}, Case{"( x + y ) ^ 2", kGroupPower},
        Case{"x ) ^ 2", kGroupPower}, Case{"x ^ 2 ^ 2", kPowerPower},
        Case{"2 ^ 3 ^ 2 x", kPowerPower}, Case{"^ 2 x", kNothingToRaise},
        Case{"x + ^ 2", kNothingToRaise}, Case{"x * ^ 2", kNothingToRaise},
        Case{"[ ^ 2 x ]", kNothingToRaise}, Case{"x ( ^ 2 )", kNothingToRaise},
        // "**" is no power here, and two products would make its number a factor.
        Case{"x ** 2",
             "error: translation error: Unexpected character: *: '**' is no LP "
             "operator, a power is written '^'"},
        Case{"x * * y", "<x> * * <y>"}));

TEST(LpTokenizerInternTest, IdentifiersAreInternedInFirstSeenOrder) {
  NameTable names;
  std::vector<LpToken> out;
  ASSERT_TRUE(tokenize_lp_into("b a + b c", out, &names));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.name(0), "b");
  EXPECT_EQ(out[3].name_id, 0u);
  EXPECT_EQ(out[4].name_id, 2u);
  EXPECT_EQ(names.sorted_ids().value(), (std::vector<uint32_t>{1, 0, 2}));
}

// The tokens of an earlier expression in `out` raise nothing: a "^" that starts the next one is
// refused, whatever ends the last.
TEST(LpTokenizerInternTest, ACaretLooksOnlyAtItsOwnExpression) {
  std::vector<LpToken> out;
  ASSERT_TRUE(tokenize_lp_into("3 x", out, nullptr));
  const Status next = tokenize_lp_into("^ 2 y", out, nullptr);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().display(),
            "translation error: Unexpected character: ^: '^' raises a number or a variable, and "
            "none stands before it");
}

}  // namespace
}  // namespace ov
