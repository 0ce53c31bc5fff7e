// The variable count written in the expression message.
#pragma once

#include <cstddef>

#include "core/expression/expression.hpp"

namespace ov {

/// `expr.num_variables()`, same result and same panics. When the environment's indices are few
/// beside the stored terms, a table over them replaces the general walk's hash set and lookups.
size_t count_expression_variables(const Expression& expr);

}  // namespace ov
