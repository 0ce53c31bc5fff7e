// Timer and sub-timers: wall-clock stamps for start and end, durations from a monotonic clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "core/solution/timing.hpp"
#include "core/utils/shared.hpp"

namespace ov {

class SubTimer;

// Copies share the map of named durations and the start. Durations come from the monotonic
// clock, so a wall clock that steps back cannot make them negative or fail a stop.
class Timer {
 public:
  /// Starts now with a new, empty map.
  static Timer start();

  /// Starts a sub-timer named `name` that records into this timer's map when stopped.
  [[nodiscard]] SubTimer record(std::string name) const;

  /// The timing from the start to now, with a copy of the named durations taken under the map's
  /// read lock. Later recordings do not reach the returned timing.
  [[nodiscard]] Timing stop() const;

  const WallInstant& start_instant() const noexcept { return start_; }
  const Shared<TimingMap>& map() const noexcept { return map_; }

 private:
  Timer(WallInstant start, std::chrono::steady_clock::time_point steady, Shared<TimingMap> map)
      : start_(start), steady_(steady), map_(std::move(map)) {}
  WallInstant start_;
  std::chrono::steady_clock::time_point steady_;
  Shared<TimingMap> map_;
};

// One named step; keeps the map alive on its own, so it may stop after its timer is gone. It
// stops once: the first stop releases the name and the map.
class SubTimer {
 public:
  /// Appends the seconds since the sub-timer's start to its name's list (under the map's write
  /// lock; a new name goes last) and returns them. `Internal` "timer already stopped" when it
  /// has stopped before.
  [[nodiscard]] Result<double> stop();

  bool stopped() const noexcept { return !map_.has_value(); }
  const std::string& name() const noexcept { return name_; }

 private:
  friend class Timer;
  SubTimer(std::string name, std::chrono::steady_clock::time_point start, Shared<TimingMap> map)
      : name_(std::move(name)), start_(start), map_(std::move(map)) {}
  std::string name_;
  std::chrono::steady_clock::time_point start_;
  std::optional<Shared<TimingMap>> map_;
};

/// Seconds of a non-negative monotonic duration: whole seconds plus nanoseconds / 1e9, each
/// converted to a float first.
double duration_seconds(std::chrono::steady_clock::duration elapsed) noexcept;

}  // namespace ov
