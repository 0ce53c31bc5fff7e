// The writers' refusal of a number that their format's reader would not read back.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "core/environment/bound.hpp"

namespace ov {

/// `Translation` "{format} files cannot carry the number {value} in the objective", or "in
/// constraint '{name}'" when `constraint` names one: a writer refuses the whole model rather
/// than write text that reads back as another number, or as a variable named "inf" or "NaN".
/// Names are quoted as `quoted` does, here and below.
[[nodiscard]] Error unwritable_number(std::string_view format, double value,
                                      std::optional<std::string_view> constraint);

/// The right-hand number of a constraint written with no constant on its left side: `rhs` less
/// the left side's constant `offset`, and `rhs` itself (its sign of zero too) when that is zero.
[[nodiscard]] inline double moved_rhs(double rhs, double offset) noexcept {
  return offset == 0.0 ? rhs : rhs - offset;
}

/// Fails with `unwritable_number` naming `constraint` when `moved_rhs` is not a number the
/// reader gives back: a NaN, or an infinity that the right side is not itself (an infinite
/// constant, or a difference that overflowed). The number named is the right side where it is a
/// NaN or the difference overflowed, else the constant.
[[nodiscard]] Status check_moved_rhs(std::string_view format, double rhs, double offset,
                                     std::string_view constraint);

/// Fails with `Translation` "{format} files cannot carry the lower bound {value} of variable
/// '{name}'" (or "the upper bound") when a side of `bounds` is a NaN or an infinity pointing
/// away from its side (a lower bound +inf, an upper bound -inf): no reader takes such a side
/// back, and the text would replace a file with one that no longer reads. The lower side is
/// tested first.
[[nodiscard]] Status check_writable_bounds(std::string_view format, std::string_view name,
                                           const Bounds& bounds);

}  // namespace ov
