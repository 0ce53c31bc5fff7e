// How the LP and MPS readers' refusals quote the text they read, and place what does not show.
#pragma once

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

}  // namespace ov
