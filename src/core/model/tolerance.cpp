// Tolerance validation.
#include "core/model/tolerance.hpp"

namespace ov {

namespace {
// Settles a tolerance, 1e-6 when absent, and compares two numbers under it; the error value is
// built out of line in a cold function.
[[gnu::noinline, gnu::cold]] Error invalid_tolerance_error() {
  return Error::invalid_tolerance("tol must be in [0.0, 1.0).");
}
}  // namespace

Result<double> validate_tolerance(std::optional<double> tol) {
  const double t = tol.value_or(kDefaultTolerance);
  // Written so that NaN fails too.
  if (!(std::isfinite(t) && t >= 0.0 && t < 1.0)) return fail(invalid_tolerance_error());
  return t;
}

Result<bool> compare_with_tolerance(Comparator comparator, std::optional<double> tol, double lhs,
                                    double rhs) {
  // An invalid tolerance fails before the numbers are compared at all.
  const double t = OV_TRY(validate_tolerance(tol));
  return holds_with_tolerance(comparator, t, lhs, rhs);
}

}  // namespace ov
