// How the LP and MPS readers' refusals quote the text they read, and place what does not show.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/utils/text_quote.hpp"

namespace ov {

/// A name error of the core (`VariableNameInvalid`, `ConstraintNameInvalid`,
/// `DuplicateConstraintName`, `VariableNotExisting`) about a name of the text, with the name
/// quoted (a character that does not show as its code) and `where`, the name's place in the
/// text, after it; any other error as it is. The kind is kept, so the exception a caller catches
/// stays the same. The name rules' errors come quoted from the core already and only gain `where`.
[[nodiscard]] Error with_quoted_name(Error error, std::string_view where);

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
