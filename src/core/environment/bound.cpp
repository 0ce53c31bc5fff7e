// Bounds of a new variable from its type and the bounds the user gave.
#include "core/environment/bound.hpp"

#include <cmath>
#include <string>

namespace ov {
namespace {

// An unbounded side counts as integral, so only a finite value with a fraction fails: 2.5 −
// trunc(2.5) = 0.5.
bool is_integral(const Bound& bound) {
  if (bound.is_unbounded()) return true;
  const double x = bound.value();
  return x - std::trunc(x) == 0.0;
}

}  // namespace

Result<Bounds> Bounds::for_vtype(const std::optional<LazyBounds>& lazy, Vtype vtype) {
  if (!lazy) {
    switch (vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        return Bounds{Bound::finite(0.0), Bound::finite(1.0)};
      case Vtype::Spin:
        return Bounds{Bound::finite(-1.0), Bound::finite(1.0)};
      case Vtype::Integer:
      case Vtype::Real:
        return Bounds{Bound::finite(0.0), Bound::unbounded()};
    }
  }
  // Binary and Spin refuse any given bounds, even a LazyBounds whose two sides are both left out.
  if (vtype == Vtype::Binary || vtype == Vtype::Spin) {
    return fail(
        Error::invalid_bounds("cannot set bounds for vtype " + std::string(vtype_name(vtype))));
  }
  const Bound lower = lazy->lower.value_or(Bound::finite(0.0));
  // A missing lower side becomes 0. A missing upper side becomes 1 for InvertedBinary and
  // unbounded for other types.
  const Bound upper = lazy->upper.value_or(vtype == Vtype::InvertedBinary ? Bound::finite(1.0)
                                                                          : Bound::unbounded());
  if (vtype == Vtype::Integer) {
    const bool lower_ok = is_integral(lower);
    const bool upper_ok = is_integral(upper);
    if (!lower_ok || !upper_ok) {
      // Names each failing side: lower 0.5 with upper 3 gives "Invalid lower bound for integer
      // variable."
      const char* side = !lower_ok && !upper_ok ? "lower and upper" : !lower_ok ? "lower" : "upper";
      return fail(
          Error::invalid_bounds(std::string("Invalid ") + side + " bound for integer variable."));
    }
  }
  return Bounds{lower, upper};
}

}  // namespace ov
