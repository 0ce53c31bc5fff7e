// The variable count written in the expression message.
#pragma once

#include <cstddef>

#include "core/expression/expression.hpp"

namespace ov {

/// `expr.num_variables()`, same result and same panics, with a bitmap over the environment's
/// indices in place of the general walk's hash set when the indices are dense enough.
size_t count_expression_variables(const Expression& expr);

}  // namespace ov
