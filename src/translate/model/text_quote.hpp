// How the LP and MPS readers' refusals quote the text they read, and place what does not show.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/utils/text_quote.hpp"

namespace ov {

/// Where a refusal stands in the text it reads, as its message gives it: `where` after the
/// message's first words (", LP text at 4:6"), `note` at its end (`hidden_in_line`). Both are
/// empty where the place is not known.
struct TextPlace {
  std::string where;
  std::string note;
};

/// "; the line holds '{U+200B}' at {line}:{column}", the end of a refusal placed at `at`, a
/// character of `line`, itself a line of `text`: the first character of the line that does not
/// show, which may be the cause of a refusal that names something else. Empty when the line holds
/// none, and when `at` is that character: a refusal that quotes such a character is placed at
/// the first it shows, so it shows this one already.
[[nodiscard]] std::string hidden_in_line(std::string_view text, std::string_view line,
                                         const char* at);

/// A name error of the core (`VariableNameInvalid`, `ConstraintNameInvalid`,
/// `DuplicateConstraintName`, `VariableNotExisting`) about a name of the text, with the name
/// quoted (a character that does not show as its code) and `place`, the name's place in the
/// text, after it; any other error as it is. The kind is kept, so the exception a caller catches
/// stays the same. The name rules' errors come quoted from the core already and only gain the
/// place.
[[nodiscard]] Error with_quoted_name(Error error, const TextPlace& place);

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
