// The two expression comparisons of the Python layer: exact equality without the offset, and
// the one-way comparison of contents by variable name.
#pragma once

#include "core/expression/expression.hpp"

namespace ov::py {

/// Same environment identifier, same variable count, linear stores identical as stored (zeros
/// included), quadratic and higher-order stores both present or both absent and equal both
/// ways on their nonzero entries. The offsets take no part. A variable its environment no
/// longer holds panics (through the variable count).
bool expression_is_equal(const Expression& a, const Expression& b);

/// Every nonzero term of `a` (its nonzero offset included) has an equal coefficient in `b`,
/// variables matched by name in `b`'s environment; a name `b` lacks gives false. Terms only `b`
/// has are not looked at. A variable of `a` its environment no longer holds panics.
bool expression_contents_within(const Expression& a, const Expression& b);

}  // namespace ov::py
