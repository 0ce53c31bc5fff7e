// How the LP and MPS readers' refusals quote the text they read, and place what does not show.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/utils/text_quote.hpp"

namespace ov {

/// Where a refusal stands in the text it reads, as its message gives it: `where` after the
/// message's first words (", LP text at 4:6"), and the note on its line at its end (`ended`).
/// All are empty where the place is not known.
struct TextPlace {
  std::string where;
  /// "; the line holds '{U+200B}' at {line}:{column}": the first character of the refusal's line
  /// that does not show, which may be the cause of a refusal that names something else; empty
  /// when the line holds none.
  std::string note;
  /// The code of that character as a quote shows it ("{U+200B}") where the refusal stands at
  /// it; else empty.
  std::string code_here;

  /// `note`, or nothing where `words`, the refusal's message up to its end, show the note's
  /// character already: the refusal stands at that character and its words show its code, as a
  /// refusal that quotes it does (a quote is placed at the first character that does not show in
  /// it). Standing at the character is not enough: a refusal may stand at a character it does not
  /// quote ("Multiple objectives found ...").
  [[nodiscard]] std::string_view note_after(std::string_view words) const;
  /// `words` with `note_after(words)` at their end.
  [[nodiscard]] std::string ended(std::string words) const;
};

/// The place of a refusal at `at`, a character of `line`, itself a line of `text`: `where` as
/// given (", LP text at 4:6"), and the note on the first character of the line that does not
/// show.
[[nodiscard]] TextPlace place_in_line(std::string where, std::string_view text,
                                      std::string_view line, const char* at);

/// A name error of the core (`VariableNameInvalid`, `ConstraintNameInvalid`,
/// `DuplicateConstraintName`, `VariableNotExisting`) about a name of the text, with the name
/// quoted (a character that does not show as its code) and `place`, the place of the name's
/// character that the error names (`name_error_place`), after it, ended as `TextPlace::ended`
/// ends it; any other error as it is. The kind is kept, so the exception a caller catches stays
/// the same. The name rules' errors come quoted from the core already and only gain the place.
[[nodiscard]] Error with_quoted_name(Error error, const TextPlace& place);

/// Where a name error of the core about `name`, a name of the text, stands: at the first
/// character of a name that the rule on how a constraint name starts refuses, the one character
/// that refusal names ("is _"); else where a quote of the whole name is placed (`quoted_place`).
[[nodiscard]] const char* name_error_place(const Error& error, std::string_view name);

/// Where a refusal that quotes `quotes`, in this order, is placed: at the first character that
/// does not show in the first of them that holds one, as the quote then shows its code; else at
/// `otherwise`.
[[nodiscard]] const char* quoted_place(std::initializer_list<std::string_view> quotes,
                                       const char* otherwise);

/// Which names of a text show as a refused one does: they differ from it only by characters that
/// do not show (`shown_text`), so a refusal that names the one leaves its reader looking at the
/// same name declared elsewhere ("COST" and "{U+200B}COST").
class ShownAlike {
 public:
  explicit ShownAlike(std::string_view name);
  /// Whether `candidate`, another name than the refused one, shows as it does.
  [[nodiscard]] bool operator()(std::string_view candidate) const;

 private:
  std::string_view name_;
  std::string shown_;
};

}  // namespace ov
