// Walks over every value of a solution's byte form, a piece at a time with a poll between.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"

namespace ov {

// The loops over a solution's values touch gigabytes for large ones: they take pieces of a few
// tens of thousands of values, with a step of the poll before each. A step weighs 64 values, a
// nanosecond or so each.
inline constexpr uint64_t kValuePiece = uint64_t{1} << 16;

/// `fn(lo, hi)` over [0, n) piece by piece; a `fn` that returns a `Status` ends the walk with its
/// failure.
template <class Fn>
[[nodiscard]] Status in_value_pieces(uint64_t n, InterruptPoll& poll, Fn&& fn) {
  for (uint64_t lo = 0; lo < n; lo += kValuePiece) {
    const uint64_t hi = std::min(n, lo + kValuePiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, uint64_t, uint64_t>>) {
      fn(lo, hi);
    } else {
      OV_TRY(fn(lo, hi));
    }
  }
  return {};
}

/// Adds the column of `value(0)` to `value(n - 1)` as `Solution`'s checked column adds do: every
/// value through `push_checked` without a tolerance (a Real one stored as given), and on a
/// refused value nothing is stored.
template <class Value>
[[nodiscard]] Status add_checked_column(Solution& s, std::string_view name, ColumnKind kind,
                                        uint64_t n, InterruptPoll& poll, Value&& value) {
  SampleColumn column(kind);
  column.reserve(n);
  OV_TRY(in_value_pieces(n, poll, [&](uint64_t lo, uint64_t hi) -> Status {
    for (uint64_t k = lo; k < hi; ++k) OV_TRY(column.push_checked(value(k), std::nullopt));
    return {};
  }));
  samples_insert_full(s.samples, std::string(name), std::move(column));
  return {};
}

}  // namespace ov
