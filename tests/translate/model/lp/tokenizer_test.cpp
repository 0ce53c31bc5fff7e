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
  std::string tokens;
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

constexpr const char* kInvalidNumber = "error: translation error: Invalid number: ";
constexpr const char* kOnePoint = ": a number holds one point at most, and none after its exponent";
constexpr const char* kFortran = ": an exponent is written with 'e', not 'D'";
constexpr const char* kNoExponent =
    "error: translation error: expected a number after the caret (^) symbol: ";
constexpr const char* kPower =
    "error: translation error: LP files do not support powering a variable with a power != 2.0, "
    "is '";
constexpr const char* kPowerEnd = "' a number after the caret (^) symbol";

std::string kSigned(const char* sign) {
  return std::string("'") + sign +
         "' follows it, and an exponent is a number written without a sign";
}
std::string kBracketName(const char* word) {
  return std::string("error: translation error: Invalid name in LP expression: '") + word +
         "' (names hold letters, digits and '_' only)";
}
std::string kClosesNothing(const char* bracket, const char* reason) {
  return std::string("error: translation error: Unexpected character: ") + bracket + ": " + reason;
}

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
        Case{"( x ) y", "( <x> ) <y>"},
        Case{"\u00e9t\u00e9_1\u00b2 + x", "<\u00e9t\u00e9_1\u00b2> + <x>"},
        // A character that shows stands as itself, any other by its code.
        Case{"x / 2", kGroupDivisor},
        // The whole number after a group's "/" is read: 2 halves, whatever its form;
        // any other divisor is refused, never read as a factor.
        Case{"[ 4 x * y ] / 2.0", "( 0.5 * ( 4 <x> * <y> ) )"},
        Case{"[ 4 x * y ] / 2e0", "( 0.5 * ( 4 <x> * <y> ) )"},
        Case{"[ 4 x * y ] / 2. + z", "( 0.5 * ( 4 <x> * <y> ) ) + <z>"},
        Case{"[ x ] / 0.2e1", "( 0.5 * ( <x> ) )"}, Case{"[ 4 x * y ] / 3", kGroupDivisor},
        Case{"[ 4 x * y ] / 20", kGroupDivisor}, Case{"[ 4 x * y ] / 25", kGroupDivisor},
        Case{"[ 4 x * y ] / 2.5", kGroupDivisor}, Case{"[ x ] / 22", kGroupDivisor},
        Case{"[ x ] / y", kGroupDivisor}, Case{"[ x ] /", kGroupDivisor},
        Case{"[ x ] / 2.0.1", std::string(kInvalidNumber) + "2.0.1" + kOnePoint},
        Case{"[ x ] / 2e0.5", std::string(kInvalidNumber) + "2e0.5" + kOnePoint},
        Case{"[ x ] / 2D0", std::string(kInvalidNumber) + "2D0" + kFortran},
        Case{"x \u20ac", "error: translation error: Unexpected character: \u20ac"},
        Case{"x\ty", "error: translation error: Unexpected character: {U+0009}"},
        Case{"x \u00a0y", "error: translation error: Unexpected character: {U+00A0}"},
        Case{"x\u200by", "error: translation error: Unexpected character: {U+200B}"},
        Case{"x \x7f", "error: translation error: Unexpected character: {U+007F}"},
        Case{"x \r", "error: translation error: Unexpected character: {U+000D}"},
        Case{"[ x\fy ]", "error: translation error: Unexpected character: {U+000C}"},
        Case{"x \xff", "error: translation error: Unexpected character: {U+FFFD}"},
        Case{"1.2.3", std::string(kInvalidNumber) + "1.2.3" + kOnePoint},
        Case{". x", std::string(kInvalidNumber) + ".: a number holds a digit"},
        Case{"[ 1..2 ]", std::string(kInvalidNumber) + "1..2" + kOnePoint},
        // A point right after a number would start a second one multiplying it.
        Case{"1e5.5 x", std::string(kInvalidNumber) + "1e5.5" + kOnePoint},
        Case{"2 * 1E-5.5e3 x", std::string(kInvalidNumber) + "1E-5.5e3" + kOnePoint},
        Case{"1e5 .5", "100000 0.5"},
        // A combining mark after a name shows on nothing: named by its code.
        Case{"x\u0301 + y", "error: translation error: Unexpected character: {U+0301}"},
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
        // A name starts with a letter: "_" and "." lead names of other dialects.
        Case{"2 _x1",
             "error: translation error: Invalid name in LP expression: "
             "'_x1' (names start with a letter)"},
        Case{"__dummy",
             "error: translation error: Invalid name in LP expression: "
             "'__dummy' (names start with a letter)"},
        Case{"2 .x",
             "error: translation error: Invalid name in LP expression: "
             "'.x' (names start with a letter)"},
        Case{"x (1)", "<x> ( 1 )"}, Case{"2( x )", "2 ( <x> )"},
        // A Fortran exponent would read as a product with a variable D.
        Case{"1.0D+01 x", std::string(kInvalidNumber) + "1.0D+01" + kFortran},
        Case{"2d5", std::string(kInvalidNumber) + "2d5" + kFortran}, Case{"2 d5", "2 <d5>"},
        Case{"2.5d1", std::string(kInvalidNumber) + "2.5d1" + kFortran}, Case{"2dx", "2 <dx>"},
        // A number that holds its exponent takes no other: a "d" after it starts a name, as an
        // "e" does.
        Case{"6.62E+2d6 + y", "662 <d6> + <y>"}, Case{"1.5E+2d3", "150 <d3>"},
        Case{"1e5d2", "100000 <d2>"}, Case{"1.5E+2e3", "150 <e3>"},
        Case{"1e5D+01", "100000 <D> + 1"},
        // A "^" raises the number or name right before it; any other would be
        // skipped and leave its number a factor.
        Case{"2^3 x", "2 ^ 3 <x>"}, Case{"x ^ 2.0 + 2 ^ 0.5 y", "<x> ^ 2 + 2 ^ 0.5 <y>"},
        Case{"[ 4 x * y ] / 2 ^ 2", kHalvedPower}, Case{"[ x ^ 2 ] / 2^3", kHalvedPower},
        Case{"[ x ] ^ 2", kGroupPower}, Case{"( x + y ) ^ 2", kGroupPower},
        Case{"( x ) ^ 2", kGroupPower}, Case{"x ^ 2 ^ 2", kPowerPower},
        Case{"2 ^ 3 ^ 2 x", kPowerPower}, Case{"^ 2 x", kNothingToRaise},
        Case{"x + ^ 2", kNothingToRaise}, Case{"x * ^ 2", kNothingToRaise},
        Case{"[ ^ 2 x ]", kNothingToRaise}, Case{"x ( ^ 2 )", kNothingToRaise},
        // "**" is no power here, and two products would make its number a factor.
        Case{"x ** 2",
             "error: translation error: Unexpected character: *: '**' is no LP "
             "operator, a power is written '^'"},
        Case{"x * * y", "<x> * * <y>"},
        // A "^" takes the number right after it; a variable takes 2 only.
        Case{"x ^ ^ 2", std::string(kNoExponent) + "'^' follows it"},
        Case{"x ^ -2", std::string(kNoExponent) + kSigned("-")},
        Case{"x ^ +2", std::string(kNoExponent) + kSigned("+")},
        Case{"2 ^ -1 x", std::string(kNoExponent) + kSigned("-")},
        Case{"x ^ * 2", std::string(kNoExponent) + "'*' follows it"},
        Case{"x ^ y", std::string(kNoExponent) + "'y' follows it"},
        Case{"x ^ [ 2 ]", std::string(kNoExponent) + "'[' follows it"},
        Case{"x ^", std::string(kNoExponent) + "nothing follows it"},
        Case{"[ x ^ ] / 2", std::string(kNoExponent) + "nothing follows it"},
        Case{"x ^ \t2", std::string(kNoExponent) + "'{U+0009}' follows it"},
        Case{"x ^ 1", std::string(kPower) + "1" + kPowerEnd},
        Case{"x ^ 0.5", std::string(kPower) + "0.5" + kPowerEnd},
        // "/" divides a group by 2, once.
        Case{"[ x ^ 2 ] / 2 / 2", kGroupDivisor}));

// Other dialects read a bracket against a name as part of it ("x)" is a variable to HiGHS),
// and one that closes nothing would end a group early or leave a term out of it: each is
// refused, the name as a whole, never skipped. A ")" closes a "(" of its own group.
INSTANTIATE_TEST_SUITE_P(
    Brackets, LpTokenizerTest,
    testing::Values(Case{"2 x) + y", kBracketName("x)")}, Case{"2 x)z + y", kBracketName("x)z")},
                    Case{"x]z", kBracketName("x]z")}, Case{"x]", kBracketName("x]")},
                    Case{"[ 2 x) * y - 1 z ^ 2 ] / 2", kBracketName("x)")},
                    Case{"[ 2 x * y - 1 z) ] / 2", kBracketName("z)")},
                    Case{"(x + y)", kBracketName("(x")}, Case{"( x + y)", kBracketName("y)")},
                    Case{"( x + y )z", kBracketName(")z")}, Case{"[ x ]y", kBracketName("]y")},
                    Case{"[ x]y", kBracketName("x]y")}, Case{"[ x ] / 2 ]y", kBracketName("]y")},
                    Case{"(_x )", kBracketName("(_x")},
                    // Closing brackets that close nothing, within and across groups.
                    Case{"x + y )", kClosesNothing(")", "it closes no '('")},
                    Case{"x + y ]", kClosesNothing("]", "it closes no '['")},
                    Case{"[ x ] ]", kClosesNothing("]", "it closes no '['")},
                    Case{"[ x ) ] / 2", kClosesNothing(")", "it closes no '('")},
                    Case{"( [ x ) ] / 2", kClosesNothing(")", "it closes no '('")},
                    Case{"[ x + y ) z",
                         kClosesNothing(")", "it closes no '(', and a '[' is closed by ']'")},
                    Case{"[ x ] ) ", kClosesNothing(")", "it closes no '('")},
                    Case{"2 x ) ", kClosesNothing(")", "it closes no '('")},
                    // Brackets that close what they should.
                    Case{"( [ x ] / 2 ) y", "( ( 0.5 * ( <x> ) ) ) <y>"},
                    Case{"[ ( x ) y ] / 2", "( 0.5 * ( ( <x> ) <y> ) )"},
                    Case{"[ ( x + y ] / 2 z", "( 0.5 * ( ( <x> + <y> ) ) ) <z>"},
                    Case{"( ( x ) y", "( ( <x> ) <y> )"}, Case{"2 ( x", "2 ( <x> )"},
                    Case{"[ x + ( y", "( <x> + ( <y> ) )"}));

std::string kEmptyParentheses(const char* group) {
  return std::string("error: translation error: Empty group in LP expression: '") + group +
         "': parentheses hold at least one term";
}
std::string kEmptyBeside(const char* group) {
  return std::string("error: translation error: Empty group in LP expression: '") + group +
         "': an empty group beside a factor would make its term zero; one that stands as a term "
         "of its own reads as nothing";
}

// A list that holds no term would make a product zero that the text does not state: "( )" is
// refused wherever it stands, and an empty "[ ]" beside a factor; alone as a term, closed or
// not, halved or not, an empty "[ ]" reads as nothing. A list holding only empty lists or signs
// holds no term either.
INSTANTIATE_TEST_SUITE_P(
    EmptyGroups, LpTokenizerTest,
    testing::Values(Case{"[ ]", "( )"}, Case{"y + [ ] - [] / 2", "<y> + ( ) - ( 0.5 * ( ) )"},
                    Case{"y + [", "<y> + ( )"}, Case{"( [ ] + x ) y", "( ( ) + <x> ) <y>"},
                    Case{"3 x ( ) + y", kEmptyParentheses("( )")},
                    Case{"( ) x", kEmptyParentheses("( )")},
                    Case{"y + ()", kEmptyParentheses("()")}, Case{"2 x (", kEmptyParentheses("(")},
                    Case{"3 ( [ ] )", kEmptyParentheses("( [ ] )")},
                    Case{"( - ) y", kEmptyParentheses("( - )")},
                    Case{"[ x ( ) ] / 2", kEmptyParentheses("( )")},
                    Case{"3 x [ ]", kEmptyBeside("[ ]")}, Case{"[ ] / 2 x", kEmptyBeside("[ ]")},
                    Case{"x * [ ]", kEmptyBeside("[ ]")}, Case{"[ ] * x", kEmptyBeside("[ ]")},
                    Case{"[ x ] [ ]", kEmptyBeside("[ ]")}, Case{"[ ] ( x )", kEmptyBeside("[ ]")},
                    Case{"y - 3 [", kEmptyBeside("[")}, Case{"3 [ [ ] + y", kEmptyBeside("[ [ ]")},
                    // Other faults are refused as they were.
                    Case{"[ ] ^ 2", kGroupPower}, Case{"[ ] / 3", kGroupDivisor}));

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
