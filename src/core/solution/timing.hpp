// Timing: start and end stamps, total seconds and named durations of a timed run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/utils/ordered_map.hpp"

namespace ov {

// A wall-clock instant: seconds since the Unix epoch and nanoseconds (0 <= nanos < 1e9).
struct WallInstant {
  int64_t seconds = 0;
  uint32_t nanos = 0;

  /// The real-time clock now.
  static WallInstant now() noexcept;
  friend bool operator==(const WallInstant&, const WallInstant&) = default;
};

// Named durations in seconds, in the order of first recording.
using TimingMap = OrderedStringMap<std::vector<double>>;

// A plain value: solutions and Python timings hold their own copies.
struct Timing {
  std::optional<WallInstant> start;
  std::optional<WallInstant> end;
  double total = 0.0;
  TimingMap timings;

  /// Totals and durations compare as floats (a NaN total is never equal); name order is
  /// ignored.
  friend bool operator==(const Timing& a, const Timing& b);
};

}  // namespace ov
