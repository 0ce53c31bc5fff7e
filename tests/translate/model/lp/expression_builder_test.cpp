// Tests of the LP expression builder: worked cases, and a comparison with the plain sequence of
// expression operations over random token lists, bit for bit.
#include "translate/model/lp/expression_builder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../model_dump.hpp"
#include "base/number_text.hpp"
#include "translate/model/term_batch.hpp"

namespace ov {
namespace {

using translate_testing::dump;

// The builder as a plain sequence of expression operations, term by term, without shortcuts.
Result<Expression> reference_build(std::span<const LpToken> t, const EnvHandle& env) {
  // result collects finished terms, while term is the one being built; it starts as the factor 1
  // (or -1 after a minus), so each number, name and group multiplies into it.
  Expression result(env);
  Expression term(env, 1.0);
  // fresh stays true until the current term takes a factor. While it is true, a sign closes
  // nothing.
  bool fresh = true;
  size_t i = 0;
  const size_t n = t.size();
  while (i < n) {
    switch (t[i].kind) {
      case LpTokenKind::Plus:
      case LpTokenKind::Minus:
        // The new sign restarts the term instead of multiplying it. In "r - - s" the second minus
        // replaces the first, so s ends at -1, not +1, as in the worked cases.
        if (!fresh) OV_TRY(result.add_assign(term));
        term = Expression(env, t[i].kind == LpTokenKind::Plus ? 1.0 : -1.0);
        fresh = true;
        ++i;
        break;
      case LpTokenKind::Number:
        // A number with "^" after it takes the caret and the exponent together, three tokens in
        // all. For example, "2^3 r" scales the term by 8 before r multiplies in.
        if (i + 1 < n && t[i + 1].kind == LpTokenKind::Caret) {
          // A caret at the end of the list, or one followed by anything but a number, is refused
          // here, before pow is reached.
          if (i + 2 >= n || t[i + 2].kind != LpTokenKind::Number)
            return fail(Error::translation("expected a number after the caret (^) symbol"));
          term.scale(std::pow(t[i].number, t[i + 2].number));
          i += 3;
        } else {
          term.scale(t[i].number);
          ++i;
        }
        fresh = false;
        break;
      case LpTokenKind::Identifier: {
        // Names resolve through the environment. An unknown name fails the whole build, as "x"
        // does in the worked cases.
        const VarRef v = OV_TRY(Environment::get(env, t[i].name));
        if (i + 1 < n && t[i + 1].kind == LpTokenKind::Caret) {
          if (i + 2 >= n || t[i + 2].kind != LpTokenKind::Number)
            return fail(Error::translation("expected a number after the caret (^) symbol"));
          // A variable takes only the exponent 2.0. The refusal writes the exponent through
          // number_text, so 3.0 shows as '3'.
          if (t[i + 2].number != 2.0)
            return fail(Error::translation(
                "LP files do not support powering a variable with a power != 2.0, is '" +
                number_text(t[i + 2].number) + "' a number after the caret (^) symbol"));
          // The square comes from v.pow(2) and is multiplied in. For the binary b the operations
          // fold it to b itself, so "3 b^2" ends as the linear b:3.
          OV_TRY(term.mul_assign(OV_TRY(v.pow(2))));
          i += 3;
        } else {
          // Each name multiplies the term once more. Repeated binary factors collapse, so "b b c
          // b" is b*c:1.
          OV_TRY(term.mul_var(v));
          ++i;
        }
        fresh = false;
        break;
      }
      case LpTokenKind::LParen: {
        // Up to the ")" that closes it, nesting counted.
        size_t close = i + 1;
        // depth counts open groups. The loop stops at the ")" that brings it to zero, or runs to n
        // when none does.
        for (size_t depth = 1; close < n; ++close) {
          if (t[close].kind == LpTokenKind::LParen) ++depth;
          if (t[close].kind == LpTokenKind::RParen && --depth == 0) break;
        }
        // The inside is built by a recursive call, one per nesting level, and its result then
        // multiplies the term.
        const Expression sub = OV_TRY(reference_build(t.subspan(i + 1, close - i - 1), env));
        // With no closing ")" the group takes every remaining token, and reading stops after it.
        i = close < n ? close + 1 : n;
        OV_TRY(term.mul_assign(sub));
        fresh = false;
        break;
      }
      case LpTokenKind::Caret: {
        // Numbers and names take their own "^": this one raises nothing.
        const LpTokenKind before = i == 0 ? LpTokenKind::Plus : t[i - 1].kind;
        return fail(Error::translation(
            std::string("Unexpected character: ^: '^' raises a number or a variable, ") +
            (before == LpTokenKind::RParen   ? "not a group"
             : before == LpTokenKind::Number ? "not a power"
                                             : "and none stands before it")));
      }
      // Every other kind, "*" and an unmatched ")" among them, is passed over without effect.
      default:
        ++i;
        break;
    }
  }
  // The last term joins only if it took a factor, so an empty list or a lone sign builds the zero
  // expression.
  if (!fresh) OV_TRY(result.add_assign(term));
  return result;
}

// Bit patterns rather than ==, so 0.0 and -0.0 differ, and a NaN matches a NaN with the same bits.
bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

template <class Terms>
bool same_terms(const Terms& a, const Terms& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const OneVarTerm& x, const OneVarTerm& y) {
                      return x.idx == y.idx && same_bits(x.bias, y.bias);
                    });
}

// Every stored value bit for bit, store presence and rows included.
::testing::AssertionResult identical(const Expression& a, const Expression& b) {
  // The quadratic and higher-order stores must both be present or both absent before their
  // contents are compared.
  bool same = same_bits(a.offset, b.offset) && same_terms(a.linear.biases, b.linear.biases) &&
              a.quadratic.has_value() == b.quadratic.has_value() &&
              a.higher_order.has_value() == b.higher_order.has_value();
  if (same && a.quadratic) {
    // Quadratic rows match in order, each with the same row variable and the same neighborhood
    // terms.
    same = std::equal(a.quadratic->adj.begin(), a.quadratic->adj.end(), b.quadratic->adj.begin(),
                      b.quadratic->adj.end(), [](const TwoVarTerm& x, const TwoVarTerm& y) {
                        return x.idx == y.idx && same_terms(x.neighborhood, y.neighborhood);
                      });
  }
  if (same && a.higher_order) {
    // The size check lets a loop over a's keys alone prove the maps equal; a key of a that is
    // missing from b fails.
    same = a.higher_order->entries.size() == b.higher_order->entries.size();
    for (const auto& [key, value] : a.higher_order->entries) {
      const auto it = b.higher_order->entries.find(key);
      same = same && it != b.higher_order->entries.end() && same_bits(it->second, value);
    }
  }
  if (same) return ::testing::AssertionSuccess();
  // On a difference, both dumps go into the failure message.
  return ::testing::AssertionFailure() << dump(a) << " vs " << dump(b);
}

struct Variables {
  // Five variables share one environment: b and c are binary, i is integer, r and s are real. A
  // token's number is a position in these lists, which table() hands to the by-id builder.
  EnvHandle env = Environment::create();
  std::vector<uint32_t> index;
  std::vector<Vtype> vtype;
  std::vector<std::string> names;

  Variables() {
    const std::pair<const char*, Vtype> kinds[] = {{"b", Vtype::Binary},
                                                   {"c", Vtype::Binary},
                                                   {"i", Vtype::Integer},
                                                   {"r", Vtype::Real},
                                                   {"s", Vtype::Real}};
    for (const auto& [name, type] : kinds) {
      // value() assumes each add succeeds; idx() is what table() passes on.
      index.push_back(Environment::add_variable(env, name, type, std::nullopt).value().idx());
      vtype.push_back(type);
      names.emplace_back(name);
    }
  }
  LpVariables table() const { return LpVariables{index, vtype}; }
};

std::string built(std::string_view text) {
  // One static set of variables serves every call, so only b, c, i, r and s resolve.
  static const Variables vars;
  const auto list = tokenize_lp(text);
  // Tokenizing errors and build errors both come back as "error: " plus the display, so a worked
  // case compares one string either way.
  if (!list) return "error: " + list.error().display();
  const auto e = build_lp_expression(*list, vars.env);
  if (!e) return "error: " + e.error().display();
  return dump(*e);
}

TEST(LpExpressionBuilderTest, WorkedCases) {
  // Expected strings read offset; linear; quadratic, with "-" for an empty store. A fourth field
  // holds products of three variables, keyed by position (b 0, i 2, r 3, s 4).
  EXPECT_EQ(built("3 r^2"), "0;; r*r:3");
  EXPECT_EQ(built("3 b^2"), "0; b:3; -");
  EXPECT_EQ(built("2^3 r"), "0; r:8; -");
  // The halved group divides all it holds, so 4 becomes 2.
  EXPECT_EQ(built("[ 4 r * s ] / 2"), "0;; r*s:2");
  EXPECT_EQ(built("[ 4 r * s ]"), "0;; r*s:4");
  EXPECT_EQ(built("2 r s"), "0;; r*s:2");
  EXPECT_EQ(built("r - - s"), "0; r:1 s:-1; -");
  EXPECT_EQ(built("r + - s"), "0; r:1 s:-1; -");
  EXPECT_EQ(built("- r"), "0; r:-1; -");
  EXPECT_EQ(built("3"), "3;; -");
  EXPECT_EQ(built("b b c b"), "0;; b*c:1");
  // r cancels to an entry of 0 that stays in the dump, while "0 s" leaves no entry for s at all.
  EXPECT_EQ(built("r - r + 0 s"), "0; r:0; -");
  // The cross terms cancel to r*s:0, which stays in the quadratic row.
  EXPECT_EQ(built("( r + s ) ( r - s )"), "0;; r*r:1 r*s:0 s*s:-1");
  // Parentheses nest, inside and around halved groups.
  EXPECT_EQ(built("2 ( ( r + s ) i + b )"), "0; b:2; i*r:2 i*s:2");
  EXPECT_EQ(built("[ 2 ( r + s ) - i ] / 2"), "0; i:-0.5 r:1 s:1; -");
  EXPECT_EQ(built("( [ 2 r * s ] / 2 - i ) b"), "0;; b*i:-1; 0-3-4:1");
  EXPECT_EQ(built("r s i"), "0;; -; 2-3-4:1");
  EXPECT_EQ(built("x"), "error: variable does not exist: x");
  // A caret needs a number after it. A name, or a second caret, is refused with what follows
  // quoted.
  EXPECT_EQ(built("r ^ s"),
            "error: translation error: expected a number after the caret (^) symbol: 's' follows "
            "it");
  EXPECT_EQ(built("2 ^ r"),
            "error: translation error: expected a number after the caret (^) symbol: 'r' follows "
            "it");
  EXPECT_EQ(
      built("r^3"),
      "error: translation error: LP files do not support powering a variable with a power != 2.0, "
      "is '3' a number after the caret (^) symbol");
  EXPECT_EQ(built("r ^ ^ 2"),
            "error: translation error: expected a number after the caret (^) symbol: '^' follows "
            "it");
}

// A "^" that no number or name takes is refused, never skipped: its number would stay a factor.
TEST(LpExpressionBuilderTest, ACaretThatRaisesNothingIsRefused) {
  // The tokens are built by hand so that carets reach the builder in places the reader refuses
  // first; r's number 3 is its position in Variables.
  const Variables vars;
  const LpToken r{LpTokenKind::Identifier, 3, 0.0, "r"};
  const LpToken caret = LpToken::of(LpTokenKind::Caret);
  const LpToken two = LpToken::of_number(2.0);
  const LpToken open = LpToken::of(LpTokenKind::LParen);
  const LpToken close = LpToken::of(LpTokenKind::RParen);
  const LpToken plus = LpToken::of(LpTokenKind::Plus);
  const std::string reason =
      "translation error: Unexpected character: ^: '^' raises a number or "
      "a variable, ";
  const struct {
    std::vector<LpToken> tokens;
    std::string message;
  } cases[] = {
      {{open, r, close, caret, two}, reason + "not a group"},
      {{r, caret, two, caret, two}, reason + "not a power"},
      {{two, caret, two, caret, two, r}, reason + "not a power"},
      {{caret, two, r}, reason + "and none stands before it"},
      {{r, plus, caret, two}, reason + "and none stands before it"},
      {{r, open, caret, two, close}, reason + "and none stands before it"},
  };
  // One scratch batch is reused across every case and every build by id.
  TermBatch scratch;
  for (const auto& c : cases) {
    const auto by_name = build_lp_expression(c.tokens, vars.env);
    const auto by_id = build_lp_expression(c.tokens, vars.env, vars.table(), scratch);
    // The by-name build and the by-id build must each refuse every case with the same message.
    for (const auto* got : {&by_name, &by_id}) {
      ASSERT_FALSE(*got) << c.message;
      EXPECT_EQ(got->error().display(), c.message);
    }
  }
}

TEST(LpExpressionBuilderTest, DeepNestingNeedsNoCallStack) {
  // 200000 opening parentheses, none closed, each holding the rest of the text. reference_build
  // would recurse once per level here, so it is not used as the expectation.
  std::string text(200000, '(');
  text += " r";
  EXPECT_EQ(built(text), "0; r:1; -");
  // Square brackets left open read the same way.
  EXPECT_EQ(built(std::string(200000, '[') + "r"), "0; r:1; -");
}

// Random token lists over binary, integer and real variables, with the numbers that steer
// the shortcuts (zero, tiny, huge, infinite), through both resolvers.
TEST(LpExpressionBuilderTest, MatchesTheExpressionOperationsBitForBit) {
  const Variables vars;
  // Zero, tiny, huge and infinite factors, plus 0.1, which no double holds exactly.
  const double numbers[] = {
      0.0, 1.0, 2.0, 0.5, 3.0, 1e-200, 1e200, 1e308, std::numeric_limits<double>::infinity(),
      0.1, 7.0};
  // A fixed seed makes every round repeatable, and the round number goes into each failure.
  std::mt19937_64 rng(12345);
  TermBatch scratch;
  for (int round = 0; round < 60000; ++round) {
    std::vector<LpToken> tokens;
    // Each list draws 0 to 13 tokens, plus any "^ 2" pairs added, so empty lists are covered.
    const size_t length = rng() % 14;
    for (size_t k = 0; k < length; ++k) {
      // Of 16 picks, 5 give a name, 3 a number and 8 one of the other kinds, with signs twice as
      // likely as the rest.
      const unsigned pick = rng() % 16;
      if (pick < 5) {
        const uint32_t v = static_cast<uint32_t>(rng() % vars.names.size());
        tokens.push_back(LpToken{LpTokenKind::Identifier, v, 0.0, vars.names[v]});
      } else if (pick < 8) {
        tokens.push_back(LpToken::of_number(numbers[rng() % std::size(numbers)]));
      } else {
        constexpr LpTokenKind kOthers[] = {
            LpTokenKind::Plus, LpTokenKind::Minus, LpTokenKind::Plus,   LpTokenKind::Minus,
            LpTokenKind::Star, LpTokenKind::Caret, LpTokenKind::LParen, LpTokenKind::RParen};
        tokens.push_back(LpToken::of(kOthers[pick - 8]));
      }
      // Squares and powers that work: "^ 2" after a name or a number.
      if (pick < 8 && rng() % 6 == 0) {
        tokens.push_back(LpToken::of(LpTokenKind::Caret));
        tokens.push_back(LpToken::of_number(2.0));
      }
    }
    // reference_build gives the expectation. Each builder must match its success or failure, and
    // then its stored bits or its message.
    const auto expected = reference_build(tokens, vars.env);
    const auto by_name = build_lp_expression(tokens, vars.env);
    const auto by_id = build_lp_expression(tokens, vars.env, vars.table(), scratch);
    for (const auto* got : {&by_name, &by_id}) {
      ASSERT_EQ(got->has_value(), expected.has_value()) << round;
      if (expected) {
        ASSERT_TRUE(identical(**got, *expected)) << round;
      } else {
        ASSERT_EQ(got->error().display(), expected.error().display()) << round;
      }
    }
  }
}

}  // namespace
}  // namespace ov
