// Tokens of LP expressions: the objective and the left side of each constraint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "translate/model/text_quote.hpp"

namespace ov {

class NameTable;

enum class LpTokenKind : uint8_t { Number, Identifier, Plus, Minus, Star, Caret, LParen, RParen };

struct LpToken {
  LpTokenKind kind;
  // Identifier: its id in the reader's name table (0 when tokenized without one).
  uint32_t name_id = 0;
  // Number: the value.
  double number = 0.0;
  // Identifier: a view into the tokenized text.
  std::string_view name;

  static LpToken of(LpTokenKind kind) noexcept { return LpToken{kind, 0, 0.0, {}}; }
  static LpToken of_number(double value) noexcept {
    return LpToken{LpTokenKind::Number, 0, value, {}};
  }
};

/// The tokens of an expression text; identifiers view into `text`. Numbers are runs of digits and
/// points with an optional exponent ("2.5", ".5", "1e-06"); names start with a letter and go on
/// with letters, digits and "_"; spaces are skipped; "[ ... ]" groups become parenthesised, and
/// "[ ... ] / 2" half of the group, the whole number after "/" read ("2.0" and "2e0" halve too).
/// Every ")" closes a "(" of its own group; a "(" or "[" that nothing closes is closed at the end
/// of its group or of the text. An empty "[ ]" (or one holding only signs and empty groups) that
/// stands as a term of its own gives its parentheses, which read as nothing. A "^" takes the number
/// right after it, and a variable only 2. Fails with `Translation`: "Unexpected character: {}" (a
/// character that does not show, such as a tab, by its code in braces: "{U+0009}"; "/" with the
/// reason below), "Unexpected character: /: '[ ... ] / 2' halves a group, and no other division is
/// read" for a group divided by anything but 2 (and with "^" for a "^" after "/ 2"); "Unexpected
/// character: <: '{U+200B}' follows it" for a refused "/", "<", ">" or "=" that a character that
/// does not show follows (white space skipped after "/", spaces after the others), placed at that
/// character ("/" with its reason after "; "); "Empty group in LP expression: '{}': parentheses
/// hold at least one term" for parentheses that hold no term, and "...: an empty group beside a
/// factor would make its term zero; one that stands as a term of its own reads as nothing" for such
/// a "[ ]" beside a factor (the group quoted from its bracket, up to 40 bytes, and placed there);
/// "Unexpected character: ^: {reason}" for a "^" that raises no number or variable
/// (`lp_caret_fault`), "Unexpected character: *: '**' is no LP operator, a power is written '^'"
/// for two stars in a row, "Unexpected character: ): it closes no '('" (and "]" with "[") for a
/// closing bracket that closes nothing, a ")" in a group without "]" included, "expected a number
/// after the caret (^) symbol: {what follows}" (a signed exponent included), "LP files do not
/// support powering a variable with a power != 2.0, is '{}' a number after the caret (^) symbol",
/// "Invalid number: {}: {reason}" (a point right after a number, "1e5.5", and a Fortran exponent,
/// "1.0D+01", included; a "d" after a number that holds its "e" exponent starts a name, "1e5d2"),
/// or "Invalid name in LP expression: '{}' ({rule})" for a name other dialects read and this one
/// would read otherwise, quoted as `quoted` does: one followed right away by ".", "[", "(", ")" or
/// "]", one after "(" or after a closing bracket, the word up to white space or an operator (the
/// rule "names hold letters, digits and '_' only"), and one starting with "_" or "." ("names start
/// with a letter"); or `Interrupted` when the interrupt hook asks.
[[nodiscard]] Result<std::vector<LpToken>> tokenize_lp(std::string_view text);

// Where a character of a tokenized text stands in the text it was collected from, as a refusal
// placed at it gives it (", LP text at {line}:{column}" and its note); asked only by a refusal.
class LpTextPlaces {
 public:
  virtual TextPlace placed(const char* at) const = 0;

 protected:
  ~LpTextPlaces() = default;
};

/// Why a "^" after the tokens `before` (those of its expression up to it) raises nothing: after a
/// group or a parenthesis ("[ x ] ^ 2"), after a power ("x ^ 2 ^ 2") or after neither a number
/// nor a variable. Nothing when it follows a number or a variable that is no exponent, or another
/// "^" (whose missing number is refused by the builder). Read as skipped, each such "^" would
/// leave its number as a factor and the text would mean another model.
[[nodiscard]] std::optional<std::string_view> lp_caret_fault(std::span<const LpToken> before);

/// Whether the whole text reads as one name of an expression: a letter, then letters, numeric
/// characters and "_" (Unicode letters and numbers count).
[[nodiscard]] bool is_lp_name(std::string_view text);

/// The refusal of the character at `i` of `text`, an expression or a bounds line, where neither
/// reads one: "Unexpected character: {}" (a character that does not show by its code), placed
/// at it, with the reason for a "/" (`tokenize_lp`); a refused "/", "<", ">" or "=" that a
/// character that does not show follows (white space skipped after "/", spaces after the others)
/// is placed at that character, which it shows: "Unexpected character: <, LP text at {}:{}:
/// '{U+200B}' follows it".
[[nodiscard]] Error lp_unexpected_character(std::string_view text, size_t i,
                                            const LpTextPlaces* places);

/// `tokenize_lp` appending to `out`; every identifier is interned in `names` when given. With
/// `places`, every refusal gives the place of what it refuses after its first words ("Unexpected
/// character: {U+0009}, LP text at {line}:{column}", "Invalid number: 1e5.5, LP text at
/// {line}:{column}: ...", "Invalid name in LP expression: 'x)' (...), LP text at
/// {line}:{column}"), and ends with the note `places` gives; a quote holding a character that
/// does not show gives the place of that.
[[nodiscard]] Status tokenize_lp_into(std::string_view text, std::vector<LpToken>& out,
                                      NameTable* names, const LpTextPlaces* places = nullptr);

}  // namespace ov
