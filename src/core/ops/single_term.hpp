// Expressions of one term (`c * x`, `x * y`, `c * x * y`, `x * y * c`) described by a few
// numbers, with the rules that say when a product still is one: a caller may hold such an
// expression by value and build the stores only when they are needed. Each form builds, bit for
// bit and store for store, the expression the general operation makes.
#pragma once

#include <cstdint>
#include <optional>

#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace ov {

/// `offset + bias * x`, as `x.mul_scalar(c)` makes it: a zero bias (either sign) stores no term.
struct LinearForm {
  double offset;
  double bias;

  /// The form of `c * x`.
  static LinearForm scaled(double c) noexcept { return {c * 0.0, c * 1.0}; }
  /// The expression over `x`'s environment.
  Expression build(const VarRef& x) const;
};

/// `offset + bias * x_row * x_column` (row < column, bias nonzero): an expression whose only
/// store is a quadratic one of a single entry.
struct EntryForm {
  uint32_t row;
  uint32_t column;
  double offset;
  double bias;

  /// The expression over `env`.
  Expression build(EnvHandle env) const;
  /// The form of `factor * this` as `Expression::scale` leaves it; nullopt when that is no
  /// longer one nonzero entry (a zero factor, or a product that underflows to zero).
  std::optional<EntryForm> scaled(double factor) const noexcept;
};

/// `x * y` (`x.mul_var(y)`) when it is one entry: distinct variables of one environment, both
/// present, not a Binary variable and its inverted twin. nullopt otherwise, failures included:
/// the general operation gives those results and errors.
std::optional<EntryForm> entry_product(const VarRef& x, const VarRef& y);

/// `(offset + bias * x) * v` (`times_var` of the linear form) when it is one entry: the form's
/// offset is zero and its bias nonzero, and `v * x` is one entry. nullopt otherwise, as above.
std::optional<EntryForm> entry_product(const LinearForm& form, const VarRef& x, const VarRef& v);

}  // namespace ov
