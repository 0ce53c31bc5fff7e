// Timer and sub-timers.
#include "core/solution/timer.hpp"

namespace ov {

// Both parts stay exact as doubles, whereas a nanosecond count alone passes 2^53 after about 104
// days; 1.5 s becomes 0.5 + 1.
double duration_seconds(std::chrono::steady_clock::duration elapsed) noexcept {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  const int64_t seconds = ns / 1'000'000'000;
  const int64_t nanos = ns % 1'000'000'000;
  return static_cast<double>(nanos) / 1e9 + static_cast<double>(seconds);
}

Timer Timer::start() {
  // Steady clock read last so the measured span covers no set-up work.
  const WallInstant wall = WallInstant::now();
  auto map = Shared<TimingMap>::make();
  return Timer(wall, std::chrono::steady_clock::now(), std::move(map));
}

SubTimer Timer::record(std::string name) const {
  return SubTimer(std::move(name), std::chrono::steady_clock::now(), map_);
}

Timing Timer::stop() const {
  // The monotonic clock is read before the wall clock and the copy of the map, so neither adds to
  // the total.
  const auto elapsed = std::chrono::steady_clock::now() - steady_;
  Timing timing;
  timing.end = WallInstant::now();
  timing.start = start_;
  timing.total = duration_seconds(elapsed);
  timing.timings = *map_.read();
  return timing;
}

Result<double> SubTimer::stop() {
  if (!map_) return fail(Error::internal("timer already stopped"));
  const double seconds = duration_seconds(std::chrono::steady_clock::now() - start_);
  // Moving the map out and resetting it makes a second stop fail. The write lock is taken only
  // after the seconds are measured, so time spent waiting for the lock is not counted.
  const Shared<TimingMap> map = std::move(*map_);
  map_.reset();
  std::string name = std::move(name_);
  auto lock = map.write();
  (*lock)[std::move(name)].push_back(seconds);
  return seconds;
}

}  // namespace ov
