// Timing equality and the wall clock.
#include "core/solution/timing.hpp"

#include <ctime>

namespace ov {

WallInstant WallInstant::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The cast to uint32_t holds because tv_nsec is below 1e9.
  return WallInstant{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

DatetimeParts datetime_parts(const WallInstant& instant) noexcept {
  // Floor division, so an instant before the epoch still gives seconds in [0, 86400).
  int64_t days = instant.seconds / 86400;
  int64_t seconds = instant.seconds % 86400;
  // An instant at -1 s gives days 0 and seconds -1 from truncating division, and this step turns
  // that into day -1 at second 86399.
  if (seconds < 0) {
    seconds += 86400;
    days -= 1;
  }
  // 1999 nanoseconds give 1 microsecond.
  return DatetimeParts{days, seconds, static_cast<int64_t>(instant.nanos / 1000)};
}

namespace {

double list_sum(const std::vector<double>& list) noexcept {
  // Starting from -0.0 keeps a list of only -0.0 at -0.0, since -0.0 + x is x for every x.
  double sum = -0.0;
  for (const double d : list) sum += d;
  return sum;
}

}  // namespace

Timing Timing::from_total(std::optional<double> total) noexcept {
  Timing timing;
  timing.total = total.value_or(0.0);
  return timing;
}

Timing Timing::from_lists(std::vector<std::pair<std::string, std::vector<double>>> lists,
                          std::optional<double> total) {
  Timing timing;
  timing.timings.reserve(lists.size());
  for (auto& [name, list] : lists)
    timing.timings.insert_or_assign(std::move(name), std::move(list));
  if (total) {
    timing.total = *total;
  } else {
    double sum = -0.0;
    // Each list is summed first and the sums are then added, which can round differently from one
    // flat sum over every duration.
    for (const auto& [name, list] : timing.timings) sum += list_sum(list);
    timing.total = sum;
  }
  return timing;
}

std::optional<double> Timing::total_for(std::string_view name) const {
  const auto it = timings.find(name);
  if (it == timings.end()) return std::nullopt;
  return list_sum(it->second);
}

std::vector<double> Timing::durations(std::string_view name) const {
  const auto it = timings.find(name);
  return it == timings.end() ? std::vector<double>() : it->second;
}

void Timing::set(std::string name, double seconds) {
  timings.insert_or_assign(std::move(name), std::vector<double>{seconds});
}

void Timing::append(const Timing& later) {
  // The start and end instants are not touched.
  total += later.total;
  for (const auto& [name, list] : later.timings) {
    // `operator[]` adds a new name with an empty list, placed last, before the durations are
    // appended.
    std::vector<double>& into = timings[name];
    into.insert(into.end(), list.begin(), list.end());
  }
}

bool operator==(const Timing& a, const Timing& b) {
  // The negated `==` makes a NaN total unequal; the optional instants must match in presence as
  // well as in value.
  if (!(a.total == b.total) || a.start != b.start || a.end != b.end) return false;
  // Names in a map are unique, so equal sizes and a match for each name of `a` mean both maps hold
  // the same names.
  if (a.timings.size() != b.timings.size()) return false;
  for (const auto& [name, durations] : a.timings) {
    const auto it = b.timings.find(name);
    // Element-wise float comparison, so NaN durations make the timings unequal.
    if (it == b.timings.end() || it->second != durations) return false;
  }
  return true;
}

}  // namespace ov
