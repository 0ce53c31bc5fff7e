// Timing equality and the wall clock.
#include "core/solution/timing.hpp"

#include <ctime>

namespace ov {

WallInstant WallInstant::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return WallInstant{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

bool operator==(const Timing& a, const Timing& b) {
  if (!(a.total == b.total) || a.start != b.start || a.end != b.end) return false;
  if (a.timings.size() != b.timings.size()) return false;
  for (const auto& [name, durations] : a.timings) {
    const auto it = b.timings.find(name);
    // Element-wise float comparison, so NaN durations make the timings unequal.
    if (it == b.timings.end() || it->second != durations) return false;
  }
  return true;
}

}  // namespace ov
