// Tokens of LP expressions.
#include "translate/model/lp/tokenizer.hpp"

#include <utility>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/unicode.hpp"
#include "translate/model/decimal.hpp"
#include "translate/model/name_table.hpp"
#include "translate/model/text_quote.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

// The place of `at` in the text the tokens come from, or nothing when no places are known.
TextPlace placed(const char* at, const LpTextPlaces* places) {
  if (places == nullptr) return {};
  return places->placed(at);
}

// The place of a quote: of its first character that does not show, else of its start.
TextPlace placed_quoted(std::string_view quote, const LpTextPlaces* places) {
  return placed(quoted_place({quote}, quote.data()), places);
}

// A character that shows stands as itself; any other (a tab, a no-break space, a broken
// sequence, read as U+FFFD, a combining mark after a name) would read as nothing, so its code
// stands there in braces. `reason` says why it stands nowhere, when more than the character.
[[gnu::cold, gnu::noinline]] Error unexpected_character(std::string_view character,
                                                        const LpTextPlaces* places,
                                                        std::string_view reason = {}) {
  const std::string shown =
      first_hidden(character) == nullptr ? std::string(character) : quoted(character);
  const TextPlace at = placed(character.data(), places);
  return Error::translation(
      at.ended("Unexpected character: " + shown + at.where +
               (reason.empty() ? std::string() : ": " + std::string(reason))));
}

[[gnu::cold, gnu::noinline]] Error invalid_number(std::string_view text, std::string_view reason,
                                                  const LpTextPlaces* places) {
  const TextPlace at = placed(text.data(), places);
  return Error::translation(
      at.ended("Invalid number: " + std::string(text) + at.where + ": " + std::string(reason)));
}

// The rules a refused name breaks.
constexpr std::string_view kNameCharacters = "names hold letters, digits and '_' only";
constexpr std::string_view kNameStart = "names start with a letter";

[[gnu::cold, gnu::noinline]] Error invalid_name(std::string_view word, std::string_view rule,
                                                const LpTextPlaces* places) {
  const TextPlace at = placed_quoted(word, places);
  return Error::translation(at.ended("Invalid name in LP expression: '" + quoted(word) + "' (" +
                                     std::string(rule) + ")" + at.where));
}

// A character that stands where the text means no LP term, and why: "Unexpected character:
// {c}, LP text at {line}:{column}: {reason}".
[[gnu::cold, gnu::noinline]] Error misplaced(const char* at, std::string_view reason,
                                             const LpTextPlaces* places) {
  const TextPlace place = placed(at, places);
  return Error::translation(place.ended("Unexpected character: " + std::string(1, *at) +
                                        place.where + ": " + std::string(reason)));
}

// A comparator character or "/" that a character that does not show follows, which parts it
// from what the text shows beside it ("<{U+200B}=", "/ {U+00AD}2"): placed at that character,
// shown by its code, as a "^" refusal shows what follows it; `reason` as for `misplaced`.
[[gnu::cold, gnu::noinline]] Error hidden_after(char c, std::string_view hidden,
                                                std::string_view reason,
                                                const LpTextPlaces* places) {
  const TextPlace at = placed(hidden.data(), places);
  return Error::translation(at.ended("Unexpected character: " + std::string(1, c) + at.where +
                                     ": '" + quoted(hidden) + "' follows it" +
                                     (reason.empty() ? "" : "; " + std::string(reason))));
}

// A group that holds no term: "( )" anywhere, "[ ]" beside a factor (`reason` says which). Read,
// it would make its term zero, which the text does not state. `group` is its text from its
// opening bracket on, quoted up to a length.
[[gnu::cold, gnu::noinline]] Error empty_group(std::string_view group, std::string_view reason,
                                               const LpTextPlaces* places) {
  // Only spaces, signs, stars and brackets stand in it: every byte is a character that shows.
  constexpr size_t kShown = 40;
  const std::string shown =
      group.size() <= kShown ? std::string(group) : std::string(group.substr(0, kShown)) + "...";
  const TextPlace at = placed(group.data(), places);
  return Error::translation(at.ended("Empty group in LP expression: '" + shown + "'" + at.where +
                                     ": " + std::string(reason)));
}

// A "^" whose exponent does not follow it: `next` is the text after it, from its next character
// that is no space.
[[gnu::cold, gnu::noinline]] Error caret_without_number(const char* caret, std::string_view next,
                                                        const LpTextPlaces* places) {
  std::string reason;
  const char* at = caret;
  if (next.empty()) {
    reason = "nothing follows it";
  } else if (next.front() == '+' || next.front() == '-') {
    reason = "'" + std::string(1, next.front()) +
             "' follows it, and an exponent is a number written without a sign";
  } else {
    // A character that does not show is placed where it stands, as every quoted code is.
    const std::string_view follower = first_char(next);
    reason = "'" + quoted(follower) + "' follows it";
    at = quoted_place({follower}, caret);
  }
  const TextPlace place = placed(at, places);
  return Error::translation(
      place.ended("expected a number after the caret (^) symbol" + place.where + ": " + reason));
}

[[gnu::cold, gnu::noinline]] Error unsupported_power(double exponent, const char* at,
                                                     const LpTextPlaces* places) {
  const TextPlace place = placed(at, places);
  return Error::translation(
      place.ended("LP files do not support powering a variable with a power != 2.0, is '" +
                  number_text(exponent) + "' a number after the caret (^) symbol" + place.where));
}

// A "/" after a group that "/ 2" does not follow, or a "^" after "/ 2": dividing by anything
// else is no LP term.
constexpr std::string_view kHalvesOnly =
    "'[ ... ] / 2' halves a group, and no other division is read";
// "**" is a power in programming languages; read as two products it would be a factor.
constexpr std::string_view kDoubleStar = "'**' is no LP operator, a power is written '^'";
// A closing bracket that closes nothing: skipped, it would leave a term out of its group or
// end a group early.
constexpr std::string_view kClosesNoParenthesis = "it closes no '('";
constexpr std::string_view kClosesNoGroup = "it closes no '(', and a '[' is closed by ']'";
constexpr std::string_view kClosesNoBracket = "it closes no '['";
// Empty groups: other readers refuse "( )" and an empty "[ ]" beside a factor, and read an empty
// "[ ]" (or "[ ] / 2") that stands as a term of its own as nothing.
constexpr std::string_view kEmptyParentheses = "parentheses hold at least one term";
constexpr std::string_view kEmptyGroupBeside =
    "an empty group beside a factor would make its term zero; one that stands as a term of its "
    "own reads as nothing";
// A number's points and exponent.
constexpr std::string_view kOnePoint =
    "a number holds one point at most, and none after its exponent";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `c` ends a word: white space or a sign, product, power or comparator.
bool ends_word(char c) {
  return c == ' ' || c == '\t' || c == '+' || c == '-' || c == '*' || c == '^' || c == '<' ||
         c == '>' || c == '=';
}

// The end of the word at `i`: up to white space or a sign, product, power or comparator.
size_t word_end(std::string_view text, size_t i) {
  while (i < text.size() && !ends_word(text[i])) ++i;
  return i;
}

// The word from `i` on.
std::string_view word_from(std::string_view text, size_t i) {
  return text.substr(i, word_end(text, i) - i);
}

// The word around `at`, a character of `text` that is no word end: what other dialects read
// as one name ("x]z").
std::string_view word_around(std::string_view text, size_t at) {
  size_t start = at;
  while (start > 0 && !ends_word(text[start - 1])) --start;
  return text.substr(start, word_end(text, at) - start);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end of a number starting at `i`: the run of digits and points, then an exponent when an
// "e" is followed by digits (with an optional sign). Every LP dialect reads "1e-06" as one
// number; a bare "e" after digits stays the start of a name.
size_t number_end(std::string_view text, size_t i) {
  while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && is_digit(text[k])) {
      while (k < text.size() && is_digit(text[k])) ++k;
      i = k;
    }
  }
  return i;
}

// The end of a Fortran exponent ("D", an optional sign, digits) at `i`, or `i` when none is.
size_t fortran_exponent_end(std::string_view text, size_t i) {
  if (i >= text.size() || (text[i] != 'd' && text[i] != 'D')) return i;
  size_t k = i + 1;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  if (k >= text.size() || !is_digit(text[k])) return i;
  while (k < text.size() && is_digit(text[k])) ++k;
  return k;
}

// The number at `i` and where it ends. A Fortran exponent ("1.0D+01") would read as the
// number times a variable named D, and a point right after a number ("1e5.5") as a second
// number multiplying the first: both are refused whole. A number that holds its "e" exponent
// takes no other, so a "d" after it starts a name ("1e5d2" is 1e5 times d2), as an "e" does.
Result<std::pair<double, size_t>> read_number(std::string_view text, size_t i,
                                              const LpTextPlaces* places) {
  const size_t end = number_end(text, i);
  if (const size_t d = fortran_exponent_end(text, end);
      d != end && text.substr(i, end - i).find_first_of("eE") == std::string_view::npos)
    return fail(
        invalid_number(text.substr(i, d - i), "an exponent is written with 'e', not 'D'", places));
  if (end < text.size() && text[end] == '.') {
    size_t run = end;
    while (run < text.size() && text[run] == '.') run = number_end(text, run);
    return fail(invalid_number(text.substr(i, run - i), kOnePoint, places));
  }
  const std::string_view digits = text.substr(i, end - i);
  const std::optional<double> value = parse_unsigned_decimal(digits);
  if (!value) {
    const bool has_digit = digits.find_first_of("0123456789") != std::string_view::npos;
    return fail(invalid_number(digits, has_digit ? kOnePoint : "a number holds a digit", places));
  }
  return std::pair{*value, end};
}

// The length of the letter that starts a name at `i`; 0 when no name starts there.
size_t name_start(std::string_view text, size_t i) {
  const char c = text[i];
  if (is_ascii_letter(c)) return 1;
  if (static_cast<unsigned char>(c) < 0x80) return 0;
  size_t length = 0;
  return is_alphabetic(decode_utf8(text.substr(i), length)) ? length : 0;
}

// Whether a name of this or another dialect starts at `i`: a letter or "_".
bool starts_name(std::string_view text, size_t i) {
  return i < text.size() && (text[i] == '_' || name_start(text, i) != 0);
}

// The end of a name whose first character ends at `i`: letters, numeric characters and "_".
size_t name_end(std::string_view text, size_t i) {
  while (i < text.size()) {
    const char c = text[i];
    if (is_ascii_letter(c) || is_digit(c) || c == '_') {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) break;
    size_t length = 0;
    const char32_t cp = decode_utf8(text.substr(i), length);
    if (!is_alphabetic(cp) && !is_numeric(cp)) break;
    i += length;
  }
  return i;
}

size_t skip_white_space(std::string_view text, size_t i) {
  while (i < text.size()) {
    size_t length = 0;
    if (!is_white_space(decode_utf8(text.substr(i), length))) break;
    i += length;
  }
  return i;
}

// The character at `i` when it does not show, else nothing.
std::string_view hidden_at(std::string_view text, size_t i) {
  if (i >= text.size()) return {};
  const std::string_view next = first_char(text.substr(i));
  return first_hidden(next) == next.data() ? next : std::string_view();
}

// The character that follows a refused "/" at `i` (white space skipped, as after a group's "/")
// or "<", ">" or "=" (spaces skipped) when it does not show, else nothing.
std::string_view hidden_after_refused(std::string_view text, size_t i) {
  if (text[i] == '/') return hidden_at(text, skip_white_space(text, i + 1));
  if (text[i] != '<' && text[i] != '>' && text[i] != '=') return {};
  size_t k = i + 1;
  while (k < text.size() && text[k] == ' ') ++k;
  return hidden_at(text, k);
}

// Whether a factor starts at `i` of `text`, spaces skipped: a number, a name, a "(" or "[", or
// a "*" before one. A sign, a closing bracket or the end leaves a group a term of its own; any
// other character is refused where it stands.
bool factor_follows(std::string_view text, size_t i) {
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return is_digit(c) || c == '.' || c == '(' || c == '[' || c == '*' || starts_name(text, i);
}

// Whether the tokens of a list, from `list_begin` on, end in a factor: the next group stands
// beside it.
bool factor_before(const std::vector<LpToken>& out, size_t list_begin) {
  return out.size() > list_begin && out.back().kind != LpTokenKind::Plus &&
         out.back().kind != LpTokenKind::Minus;
}

// A "(" or "[" of a text that its text does not close by recursion: where it stands, where its
// tokens begin, whether a factor stands before it, and whether it holds a term yet.
struct OpenList {
  char bracket;
  size_t at;
  size_t begin;
  bool after_factor;
  bool holds_term;
};

// Tokenizes `text`. Inside a group (`in_group`) the text holds no "]": a "[" there opens a
// group that runs to the end of the text, so it is closed at the end instead of by recursion.
// The tokens of the expression start at `out[begin]`: a "^" is checked against them. Every ")"
// closes a "(" of the same text, and every group its own; a "(" or a group that nothing closes
// is closed at the end, so the builder meets its lists nested as the text writes them. A list
// that holds no term (no number or name, nor a list that holds one) is refused where it is
// "( )", and where it is "[ ]" beside a factor; `held` tells whether the text's own list holds
// a term.
Status tokenize(std::string_view text, std::vector<LpToken>& out, size_t begin, NameTable* names,
                const LpTextPlaces* places, bool in_group, bool& held) {
  const size_t first = out.size();
  held = false;
  // The brackets open in this text, innermost last: "(" and "[" of a group without "]".
  std::vector<OpenList> open;
  const auto list_begin = [&] { return open.empty() ? first : open.back().begin; };
  const auto hold_term = [&] { (open.empty() ? held : open.back().holds_term) = true; };
  // Closes the innermost open list, which ends at `end` of the text.
  const auto close_list = [&](size_t end) -> Status {
    const OpenList list = open.back();
    open.pop_back();
    if (list.holds_term) {
      hold_term();
      return {};
    }
    const std::string_view group = text.substr(list.at, end - list.at);
    if (list.bracket == '(') return fail(empty_group(group, kEmptyParentheses, places));
    if (list.after_factor || factor_follows(text, end))
      return fail(empty_group(group, kEmptyGroupBeside, places));
    return {};
  };
  // Once no "]" follows, none follows any later "[": the search is not repeated.
  bool closing_left = !in_group;
  // A "^" that waits for its exponent.
  const char* caret = nullptr;
  size_t i = 0;
  InterruptPoll poll;
  while (i < text.size()) {
    OV_TRY(poll.step());
    const char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    // An iteration adds at most four tokens (a group three before its own and two after). The
    // tokens of one long row take hundreds of megabytes: they move to more room between polls.
    OV_TRY(polled_reserve_more(out, 4, poll));
    if (caret != nullptr && !is_digit(c) && c != '.')
      return fail(caret_without_number(caret, text.substr(i), places));
    switch (c) {
      case '(':
        // "(x" is a name of other dialects.
        if (starts_name(text, i + 1))
          return fail(invalid_name(word_from(text, i), kNameCharacters, places));
        open.push_back(OpenList{'(', i, out.size() + 1, factor_before(out, list_begin()), false});
        out.push_back(LpToken::of(LpTokenKind::LParen));
        ++i;
        continue;
      case ')':
      case ']':
        // ")z" too; a name right before it ("x)") was refused as a whole already.
        if (starts_name(text, i + 1))
          return fail(invalid_name(word_from(text, i), kNameCharacters, places));
        // A "]" here closes no group: a group's own "]" is passed over with it.
        if (c == ']') return fail(misplaced(text.data() + i, kClosesNoBracket, places));
        if (open.empty() || open.back().bracket != '(')
          return fail(misplaced(text.data() + i,
                                open.empty() ? kClosesNoParenthesis : kClosesNoGroup, places));
        OV_TRY(close_list(i + 1));
        out.push_back(LpToken::of(LpTokenKind::RParen));
        ++i;
        continue;
      case '*':
        if (i + 1 < text.size() && text[i + 1] == '*')
          return fail(misplaced(text.data() + i + 1, kDoubleStar, places));
        out.push_back(LpToken::of(LpTokenKind::Star));
        ++i;
        continue;
      case '+':
        out.push_back(LpToken::of(LpTokenKind::Plus));
        ++i;
        continue;
      case '-':
        out.push_back(LpToken::of(LpTokenKind::Minus));
        ++i;
        continue;
      case '^':
        if (const auto fault = lp_caret_fault(std::span(out).subspan(begin)))
          return fail(misplaced(text.data() + i, *fault, places));
        out.push_back(LpToken::of(LpTokenKind::Caret));
        caret = text.data() + i;
        ++i;
        continue;
      default:
        break;
    }
    if (is_digit(c) || c == '.') {
      // ".x" is a name of other dialects, not a lone point before a name.
      if (c == '.' && i + 1 < text.size() && is_ascii_letter(text[i + 1]))
        return fail(invalid_name(word_from(text, i), kNameStart, places));
      const auto [value, end] = OV_TRY(read_number(text, i, places));
      // A variable is only squared; a number takes any power.
      if (caret != nullptr && out[out.size() - 2].kind == LpTokenKind::Identifier && value != 2.0)
        return fail(unsupported_power(value, text.data() + i, places));
      caret = nullptr;
      hold_term();
      out.push_back(LpToken::of_number(value));
      i = end;
      continue;
    }
    if (c == '[') {
      const bool after_factor = factor_before(out, list_begin());
      out.push_back(LpToken::of(LpTokenKind::LParen));
      const size_t close = closing_left ? text.find(']', i + 1) : std::string_view::npos;
      if (close == std::string_view::npos) {
        closing_left = false;
        open.push_back(OpenList{'[', i, out.size(), after_factor, false});
        ++i;
        continue;
      }
      // "]z" would join the name in other dialects.
      if (starts_name(text, close + 1))
        return fail(invalid_name(word_around(text, close), kNameCharacters, places));
      // "[ ... ] / 2" is half the group: the halving is known before the group's tokens. The
      // whole number after "/" is read; one equal to 2 ("2.0", "2e0") halves, any other
      // divisor is refused rather than read as a factor.
      size_t k = skip_white_space(text, close + 1);
      size_t after = close + 1;
      bool halved = false;
      if (k < text.size() && text[k] == '/') {
        const char* slash = text.data() + k;
        k = skip_white_space(text, k + 1);
        if (k < text.size() && (is_digit(text[k]) || text[k] == '.')) {
          const auto [divisor, end] = OV_TRY(read_number(text, k, places));
          halved = divisor == 2.0;
          after = end;
        }
        if (!halved) {
          if (const std::string_view hidden = hidden_at(text, k); !hidden.empty())
            return fail(hidden_after('/', hidden, kHalvesOnly, places));
          return fail(misplaced(slash, kHalvesOnly, places));
        }
        // "/ 2 ^ 2" would divide by a power of 2.
        if (const size_t next = skip_white_space(text, after);
            next < text.size() && text[next] == '^')
          return fail(misplaced(text.data() + next, kHalvesOnly, places));
      }
      if (halved) {
        out.push_back(LpToken::of_number(0.5));
        out.push_back(LpToken::of(LpTokenKind::Star));
        out.push_back(LpToken::of(LpTokenKind::LParen));
      }
      bool group_held = false;
      OV_TRY(
          tokenize(text.substr(i + 1, close - i - 1), out, begin, names, places, true, group_held));
      if (group_held) {
        hold_term();
      } else if (after_factor || factor_follows(text, after)) {
        return fail(empty_group(text.substr(i, close + 1 - i), kEmptyGroupBeside, places));
      }
      OV_TRY(polled_reserve_more(out, 2, poll));
      out.push_back(LpToken::of(LpTokenKind::RParen));
      if (halved) out.push_back(LpToken::of(LpTokenKind::RParen));
      i = after;
      continue;
    }
    const size_t first = name_start(text, i);
    if (first == 0) {
      // "_x" is a name of other dialects; ours start with a letter.
      if (c == '_') return fail(invalid_name(word_from(text, i), kNameStart, places));
      return fail(lp_unexpected_character(text, i, places));
    }
    const size_t end = name_end(text, i + first);
    // "x.1", "x[1]", "x(1)", "x)" and "x]z" are names in other LP dialects; read as x times 0.1
    // or 1, or as x with a bracket skipped, they would silently give another model, so the whole
    // word is refused.
    if (end < text.size() && (text[end] == '.' || text[end] == '[' || text[end] == '(' ||
                              text[end] == ')' || text[end] == ']'))
      return fail(invalid_name(text.substr(i, word_end(text, end) - i), kNameCharacters, places));
    LpToken token{LpTokenKind::Identifier, 0, 0.0, text.substr(i, end - i)};
    if (names != nullptr) token.name_id = OV_TRY(names->intern(token.name));
    hold_term();
    out.push_back(token);
    i = end;
  }
  if (caret != nullptr) return fail(caret_without_number(caret, {}, places));
  OV_TRY(polled_reserve_more(out, open.size(), poll));
  // What nothing closes ends here, the innermost first.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  while (!open.empty()) {
    OV_TRY(poll.step());
    OV_TRY(close_list(end));
    out.push_back(LpToken::of(LpTokenKind::RParen));
  }
  return {};
}

}  // namespace

std::optional<std::string_view> lp_caret_fault(std::span<const LpToken> before) {
  if (!before.empty()) {
    switch (before.back().kind) {
      case LpTokenKind::Identifier:
        return std::nullopt;
      case LpTokenKind::Number:
        if (before.size() < 2 || before[before.size() - 2].kind != LpTokenKind::Caret)
          return std::nullopt;
        return "'^' raises a number or a variable, not a power";
      case LpTokenKind::RParen:
        return "'^' raises a number or a variable, not a group";
      case LpTokenKind::Caret:
        // "x ^ ^ 2": the first "^" lacks its number, which the builder refuses.
        return std::nullopt;
      default:
        break;
    }
  }
  return "'^' raises a number or a variable, and none stands before it";
}

[[gnu::cold, gnu::noinline]] Error lp_unexpected_character(std::string_view text, size_t i,
                                                           const LpTextPlaces* places) {
  const char c = text[i];
  // "/" divides only a group, by 2 ("[ x ^ 2 ] / 2 / 2" divides twice).
  const std::string_view reason = c == '/' ? kHalvesOnly : "";
  if (const std::string_view hidden = hidden_after_refused(text, i); !hidden.empty())
    return hidden_after(c, hidden, reason, places);
  return unexpected_character(first_char(text.substr(i)), places, reason);
}

bool is_lp_name(std::string_view text) {
  if (text.empty()) return false;
  const size_t first = name_start(text, 0);
  return first != 0 && name_end(text, first) == text.size();
}

Status tokenize_lp_into(std::string_view text, std::vector<LpToken>& out, NameTable* names,
                        const LpTextPlaces* places) {
  bool held = false;
  return tokenize(text, out, out.size(), names, places, false, held);
}

Result<std::vector<LpToken>> tokenize_lp(std::string_view text) {
  std::vector<LpToken> out;
  bool held = false;
  OV_TRY(tokenize(text, out, 0, nullptr, nullptr, false, held));
  return out;
}

}  // namespace ov
