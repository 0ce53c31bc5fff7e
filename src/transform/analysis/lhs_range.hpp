// The smallest and the largest value that an expression's linear terms can take over the bounds
// of their variables.
#pragma once

#include <optional>
#include <string>

#include "core/environment/bound.hpp"
#include "core/environment/environment.hpp"
#include "core/expression/expression.hpp"

namespace ov {

enum class RangeEnd : bool { Smallest, Largest };

/// Sums coefficient × the bound that pushes the term towards `end` (the lower bound of a
/// positive coefficient for the smallest value), in the stored term order, skipping zero
/// coefficients; Unbounded as soon as a needed bound is. The offset and the quadratic and
/// higher-order terms do not enter; no linear terms give 0. The caller holds `env`'s read lock;
/// an unregistered variable fails with `VariableNotExisting`.
[[nodiscard]] Result<Bound> linear_range_end(const Expression& expr, const Environment& env,
                                             RangeEnd end);

/// Whether the expression has a nonzero quadratic or higher-order coefficient.
[[nodiscard]] bool has_quadratic_terms(const Expression& expr);
[[nodiscard]] bool has_higher_order_terms(const Expression& expr);

/// The text refusing constraint `name` when `lhs` has a nonzero quadratic coefficient, else a
/// nonzero higher-order one ("constraint '{}' contains quadratic terms. ..."); none when `lhs`
/// is linear.
[[nodiscard]] std::optional<std::string> nonlinear_refusal(const std::string& name,
                                                           const Expression& lhs);

}  // namespace ov
