// The writers' refusal of a number that their format's reader would not read back.
#include "translate/model/unwritable_number.hpp"

#include <cmath>
#include <string>

#include "base/number_text.hpp"
#include "core/utils/text_quote.hpp"

namespace ov {
namespace {

// Builds, for example, "LP files cannot carry the lower bound inf of variable 'x'", with the name
// quoted so hidden characters show as codes.
[[gnu::cold, gnu::noinline]] Error unwritable_bound(std::string_view format, std::string_view name,
                                                    double value, bool lower) {
  std::string message(format);
  message +=
      lower ? " files cannot carry the lower bound " : " files cannot carry the upper bound ";
  append_debug_number_text(message, value);
  message += " of variable '";
  message += quoted(name);
  message += "'";
  return Error::translation(std::move(message));
}

// A finite side, or an infinity on its own side (which reads back as unbounded).
bool writable_side(const Bound& side, bool lower) {
  // An unbounded side is written as a keyword or default rather than as a number, so it is always
  // writable.
  if (side.is_unbounded()) return true;
  const double value = side.value();
  if (std::isnan(value)) return false;
  // Finite values pass. An infinity passes only on its own side: -inf as a lower bound gives (true
  // == true), and +inf as an upper bound gives (false == false). A lower +inf is refused.
  return !std::isinf(value) || (value < 0) == lower;
}

}  // namespace

[[gnu::cold, gnu::noinline]] Error unwritable_number(std::string_view format, double value,
                                                     std::optional<std::string_view> constraint) {
  std::string message(format);
  message += " files cannot carry the number ";
  // The exponent form keeps a huge coefficient readable ("1e308").
  append_debug_number_text(message, value);
  // Without a constraint name, the number is attributed to the objective.
  if (constraint) {
    message += " in constraint '";
    message += quoted(*constraint);
    message += "'";
  } else {
    message += " in the objective";
  }
  return Error::translation(std::move(message));
}

Status check_moved_rhs(std::string_view format, double rhs, double offset,
                       std::string_view constraint) {
  // The common case is a finite right side after moving the constant, so it is tested before any
  // cause is sought.
  if (std::isfinite(moved_rhs(rhs, offset))) [[likely]]
    return {};
  if (std::isnan(rhs)) return fail(unwritable_number(format, rhs, constraint));
  if (!std::isfinite(offset)) return fail(unwritable_number(format, offset, constraint));
  // Both numbers are finite but the difference overflowed. For example, rhs 1e308 less offset
  // -1e308 is inf, and the right side is named.
  if (std::isfinite(rhs)) return fail(unwritable_number(format, rhs, constraint));
  // What remains is an infinite rhs with a finite offset: the result is that same infinity, which
  // reads back as written.
  return {};
}

Status check_writable_bounds(std::string_view format, std::string_view name, const Bounds& bounds) {
  // The lower side is checked first, so when both sides are bad, only the lower one is reported.
  if (!writable_side(bounds.lower, true)) [[unlikely]]
    return fail(unwritable_bound(format, name, bounds.lower.value(), true));
  if (!writable_side(bounds.upper, false)) [[unlikely]]
    return fail(unwritable_bound(format, name, bounds.upper.value(), false));
  return {};
}

}  // namespace ov
