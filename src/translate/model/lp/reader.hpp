// The LP reader: sections of an LP text, then a model on a new environment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment/bound.hpp"
#include "core/model/comparator.hpp"
#include "core/model/model.hpp"
#include "core/model/sense.hpp"
#include "translate/model/lp/tokenizer.hpp"
#include "translate/model/name_table.hpp"
#include "translate/model/text_quote.hpp"

namespace ov {

// What the bounds section says of one variable: each side not given, a number or unbounded,
// and where the text last set it (null where it never did), which a refusal of the bound names.
struct LpBound {
  LazySide lower;
  LazySide upper;
  const char* lower_at = nullptr;
  const char* upper_at = nullptr;
};

struct LpConstraintDef {
  // The left side: tokens [lhs_begin, lhs_end) of `LpProblem::tokens`.
  uint32_t lhs_begin = 0;
  uint32_t lhs_end = 0;
  std::optional<std::string_view> name;
  double rhs = 0.0;
  Comparator comparator = Comparator::Eq;
};

// A piece of a section text copied from the LP text: where it starts in each.
struct LpPiece {
  size_t at;
  const char* source;
};

// The parsed sections. Names are interned: tokens, bounds and the integer and binary marks
// refer to variables by their id in `names`, the order in which they were first met.
struct LpProblem {
  static constexpr uint8_t kInteger = 1;
  static constexpr uint8_t kBinary = 2;
  static constexpr uint8_t kBounded = 4;  // `bounds` holds an entry

  // The objective's and the left sides' tokens, back to back.
  std::vector<LpToken> tokens;
  uint32_t objective_begin = 0;
  uint32_t objective_end = 0;
  std::vector<LpConstraintDef> constraints;
  std::optional<std::string> name;
  NameTable names;
  std::vector<LpBound> bounds;  // by name id, up to the last one `kBounded` marks
  std::vector<uint8_t> marks;   // by name id
  Sense sense = Sense::Min;
  // The section texts that the names, the constraint names and the tokens view into.
  std::vector<std::unique_ptr<std::string>> texts;
  // The pieces of each of `texts`, in order, and the LP text (without byte-order mark) they
  // were copied from, which must outlive the problem: refusals name places in it.
  std::vector<std::vector<LpPiece>> pieces;
  std::string_view source;

  /// Where `at`, a character of `texts` or of `source`, stands in `source`; null for any other.
  const char* in_source(const char* at) const;
  /// "{line}:{column}" of `at` in `source` (see `in_source`); empty where that is null. Counts
  /// the lines before it anew: for refusals.
  std::string place(const char* at) const;
  /// The place of a refusal at `at`: ", LP text at {line}:{column}", and the note on the first
  /// character that does not show in the line as read, up to its comment (`place_in_line`);
  /// empty where `place` is.
  TextPlace placed(const char* at) const;
  /// `placed` of the first character of `text` that does not show, else of its start.
  TextPlace placed_quoted(std::string_view text) const;

  std::span<const LpToken> objective() const noexcept {
    return std::span<const LpToken>(tokens).subspan(objective_begin,
                                                    objective_end - objective_begin);
  }
  std::span<const LpToken> lhs(const LpConstraintDef& c) const noexcept {
    return std::span<const LpToken>(tokens).subspan(c.lhs_begin, c.lhs_end - c.lhs_begin);
  }
};

/// The sections of an LP text: header lines open them (objective, constraints, bounds, generals,
/// binaries, end), a backslash starts a comment, and "\ Problem name: {}" names the problem.
/// Fails with `Translation` (see the messages in sections.cpp) or the tokenizer's errors, and
/// with `Interrupted` when the interrupt hook asks. A byte-order mark at the start is skipped.
/// A text with lines but no header at all is refused; `missing_file` is the str it came from
/// when that str named no file, and the message then says so. A line before the first header
/// that is neither blank nor a comment is refused with its line and column ("LP text before
/// the first section, at {}:{}: '{}' is no header such as Minimize, Subject To or End", placed
/// at its first character that does not show, if any). Empty and comment-only texts give an
/// empty problem. A semi-continuous section is refused by its first line; an empty one reads as
/// nothing. A two-part bound written value first ("8 <= x") is refused with the line as it
/// should read, and a "<" or ">" of a bounds line without "<=" or ">=" ("x < = 4") as an
/// expression refuses it (`lp_unexpected_character`). A constraint name holding a control
/// character (a tab, a lone carriage return, NUL) is refused, placed at it ("Invalid constraint
/// name 'c{U+0009}1', LP text at {}:{}: ..."): HiGHS refuses such a line, and the writer could
/// not give it back. An objective label with nothing after
/// its colon ("obj:"), at the start of an objective section and followed by a header, is the zero
/// objective under that section's sense; followed by anything else it is refused as a header
/// ("Unsupported section '{}'"), and so is a constraint's name alone on its line ("c1:"). A
/// constraint may break wherever else white space may stand: its comparator, its number, or a
/// number's sign ("<= - 1" reads as "<= -1") may stand on a later line; one whose number no
/// line gives is refused as it stands ("Invalid RHS value '' for constraint 'c1: x <='"). A
/// character of an expression that does not show is refused with its code ("Unexpected
/// character: {U+0009}, LP text at {}:{}"); every refusal quotes the text as `quoted` does, and
/// one that concerns a place in the text gives it after its first words (", LP text at {}:{}":
/// of the first quoted character that does not show, else of what it quotes; a refused bound
/// value's own place, that of a second objective, of an expression's refused token), and ends
/// with the first character of that line, up to its comment, that does not show, unless it is
/// placed at that one and its words show its code: "...; the line holds '{U+0009}' at
/// {line}:{column}" (`TextPlace::ended`). A refusal of the
/// text after a line, below the first header, that is no header only for characters in it that
/// do not show (without them, or with each as a space) names the first such line read: "...;
/// '{U+200B}Subject To' at {line}:{column} holds an invisible character, so it is no header".
[[nodiscard]] Result<LpProblem> parse_lp_sections(
    std::string_view text, std::optional<std::string_view> missing_file = std::nullopt);

/// Whether the line, trimmed and without comment, is a header in any letter case and with any
/// run of white space between its words ("End", "bin", "Subject  To"): the writer must not let
/// a line of names be one.
[[nodiscard]] bool is_lp_header_line(std::string_view line);

/// The model of an LP text, on a new environment whose variables are added in the byte order
/// of their names: binary, integer or real with the bounds the text gives (an integer bound
/// within 2^-52 of a whole value is that value). Fails with the errors of `parse_lp_sections`,
/// `Translation` for bounds a binary or integer variable cannot take (with the place of the
/// value; where the name's quote shows a code, that of the code where the text first names the
/// variable), the expression builder's errors, and the core's errors for variable and constraint
/// names (the name quoted, with the place of the character the error names: `name_error_place`),
/// and `Interrupted` when the interrupt hook asks.
/// A constraint the text does not name is named "c{n}" for the first n from the number of
/// constraints before it whose name no constraint has and the text gives no constraint.
/// `missing_file` as for `parse_lp_sections`.
[[nodiscard]] Result<Model> read_lp(std::string_view text,
                                    std::optional<std::string_view> missing_file = std::nullopt);

}  // namespace ov
