// Timing: start and end stamps, total seconds and named durations of a timed run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// An instant as a UTC datetime takes it: whole days and seconds since the epoch (seconds in
// [0, 86400)) and microseconds (nanoseconds truncated).
struct DatetimeParts {
  int64_t days;
  int64_t seconds;
  int64_t microseconds;
};
DatetimeParts datetime_parts(const WallInstant& instant) noexcept;

// Named durations in seconds, in the order of first recording.
using TimingMap = OrderedStringMap<std::vector<double>>;

// A plain value: solutions and Python timings hold their own copies.
struct Timing {
  std::optional<WallInstant> start;
  std::optional<WallInstant> end;
  double total = 0.0;
  TimingMap timings;

  /// No named durations and no instants; the total given, 0.0 when none.
  static Timing from_total(std::optional<double> total) noexcept;
  /// The named lists in the given order (a name given twice keeps its first place and its last
  /// list); the total given, or else the sum of every list's sum in that order, both sums from
  /// -0.0.
  static Timing from_lists(std::vector<std::pair<std::string, std::vector<double>>> lists,
                           std::optional<double> total);

  /// Sum of the list under `name` (from -0.0, so an empty list sums to -0.0); none when absent.
  std::optional<double> total_for(std::string_view name) const;
  /// `total_for`, 0.0 when absent.
  double sum_of(std::string_view name) const { return total_for(name).value_or(0.0); }
  /// A copy of the list under `name`; empty when absent.
  std::vector<double> durations(std::string_view name) const;
  /// The list under `name` becomes [seconds]; a present name keeps its place, a new one goes last.
  void set(std::string name, double seconds);

  /// Joins a later run's timing: totals added, each of its lists appended to the list of that
  /// name (a new name goes last); start and end stay.
  void append(const Timing& later);

  /// Totals and durations compare as floats (a NaN total is never equal); name order is
  /// ignored.
  friend bool operator==(const Timing& a, const Timing& b);
};

}  // namespace ov
