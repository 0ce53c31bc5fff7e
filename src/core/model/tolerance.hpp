// The tolerance rule by which evaluated numbers are compared, and its validation.
#pragma once

#include <cmath>
#include <optional>

#include "base/error.hpp"
#include "core/model/comparator.hpp"

namespace ov {

inline constexpr double kDefaultTolerance = 1e-6;
// Spacing of 64-bit floats at 1.0 (2^-52).
inline constexpr double kUlpAtOne = 0x1p-52;

/// The tolerance to use: `tol`, or 1e-6 when absent; fails with `InvalidTolerance` "tol must
/// be in [0.0, 1.0)." unless it is finite, not below 0.0 and below 1.0.
[[nodiscard]] Result<double> validate_tolerance(std::optional<double> tol);

/// Margin of a comparison between finite a and b under a validated tolerance.
inline double tolerance_margin(double tol, double a, double b) noexcept {
  return tol + std::fmax(std::fmax(std::fabs(a), std::fabs(b)), 1.0) * kUlpAtOne;
}

/// lhs <= rhs under a validated tolerance: exactly, or both finite and the excess within the
/// margin. NaN never holds; equal infinities hold.
inline bool le_with_tolerance(double tol, double lhs, double rhs) noexcept {
  if (lhs <= rhs) return true;
  if (!std::isfinite(lhs) || !std::isfinite(rhs)) return false;
  return lhs - rhs <= tolerance_margin(tol, lhs, rhs);
}

/// The comparator's test under a validated tolerance.
inline bool holds_with_tolerance(Comparator comparator, double tol, double lhs,
                                 double rhs) noexcept {
  switch (comparator) {
    case Comparator::Le:
      return le_with_tolerance(tol, lhs, rhs);
    case Comparator::Ge:
      return le_with_tolerance(tol, rhs, lhs);
    case Comparator::Eq:
      break;
  }
  if (lhs == rhs) return true;
  if (!std::isfinite(lhs) || !std::isfinite(rhs)) return false;
  return std::fabs(lhs - rhs) <= tolerance_margin(tol, lhs, rhs);
}

/// `holds_with_tolerance` after validating `tol` (absent: 1e-6).
[[nodiscard]] Result<bool> compare_with_tolerance(Comparator comparator, std::optional<double> tol,
                                                  double lhs, double rhs);

}  // namespace ov
