// How the LP and MPS readers' refusals quote the text they read, and place what does not show.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "core/utils/text_quote.hpp"

namespace ov {

/// A name error of the core (`VariableNameInvalid`, `ConstraintNameInvalid`,
/// `DuplicateConstraintName`, `VariableNotExisting`) about `name`, a name of the text, with its
/// text quoted and `where` after it when `name` holds a character that does not show; any other
/// error as it is. The kind is kept, so the exception a caller catches stays the same. The name
/// rules' errors come quoted from the core already and only gain `where`.
[[nodiscard]] Error with_quoted_name(Error error, std::string_view name, std::string_view where);

}  // namespace ov
