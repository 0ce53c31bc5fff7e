// Variable bounds: one side (`Bound`), the pair (`Bounds`) and the bounds a user gave
// (`LazyBounds`).
#pragma once

#include <optional>

#include "base/error.hpp"
#include "core/environment/vtype.hpp"

namespace ov {

// One side of a variable's bounds: a finite 64-bit float or unbounded.
class Bound {
 public:
  static constexpr Bound finite(double value) noexcept { return Bound(false, value); }
  static constexpr Bound unbounded() noexcept { return Bound(true, 0.0); }

  constexpr bool is_unbounded() const noexcept { return unbounded_; }
  constexpr bool is_finite() const noexcept { return !unbounded_; }
  /// The float of a `Finite` bound; 0.0 for `Unbounded`.
  constexpr double value() const noexcept { return value_; }

  /// Both unbounded, or both finite with floats that compare equal (0.0 == -0.0, NaN != NaN).
  friend constexpr bool operator==(const Bound& a, const Bound& b) noexcept {
    return a.unbounded_ == b.unbounded_ && (a.unbounded_ || a.value_ == b.value_);
  }

 private:
  constexpr Bound(bool unbounded, double value) noexcept : unbounded_(unbounded), value_(value) {}
  bool unbounded_;
  double value_;
};

// One side of user-given bounds: not given (nullopt), a value, or `Unbounded`.
using LazySide = std::optional<Bound>;

// The bounds as a user gave them. Absent `LazyBounds` (no bounds at all) differs from one whose
// two sides are not given.
struct LazyBounds {
  LazySide lower;
  LazySide upper;
};

struct Bounds {
  Bound lower = Bound::finite(0.0);
  Bound upper = Bound::unbounded();

  friend constexpr bool operator==(const Bounds&, const Bounds&) noexcept = default;

  /// The bounds of a new variable of `vtype`: its defaults without `lazy`, else the given sides
  /// checked against the type. Fails with `InvalidBounds`.
  [[nodiscard]] static Result<Bounds> for_vtype(const std::optional<LazyBounds>& lazy, Vtype vtype);
};

}  // namespace ov
