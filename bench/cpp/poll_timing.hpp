// Times the polls of an operation through an installed interrupt hook: the longest stretch
// without one, and how long the operation takes to return once the hook asks it to stop.
// With OV_BENCH_GAP_WHERE set, the call chains at both ends of the five longest stretches are
// printed too (each poll then takes a backtrace: only for finding a stretch, not for its length).
#pragma once

#include <execinfo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "base/interrupt.hpp"
#include "bench.hpp"

namespace bench {

namespace poll_timing_detail {

using Clock = std::chrono::steady_clock;

struct Chain {
  std::array<void*, 24> frames{};
  int depth = 0;
};

// The hook's state: one operation runs at a time.
// A stretch without a poll and the chains at its ends.
struct Stretch {
  Clock::duration length{};
  Chain from, to;
};

struct Timing {
  Clock::time_point last;
  Clock::duration worst_gap{};
  uint64_t polls = 0;
  uint64_t stop_at = UINT64_MAX;  // the poll that asks to stop
  Clock::time_point stopped;
  bool where = false;
  Chain previous;
  std::array<Stretch, 5> longest{};  // longest first
};
inline Timing g_timing;

inline void note_stretch(Clock::duration length, const Chain& to) {
  g_timing.worst_gap = std::max(g_timing.worst_gap, length);
  if (!g_timing.where || length <= g_timing.longest.back().length) return;
  size_t k = g_timing.longest.size() - 1;
  for (; k > 0 && g_timing.longest[k - 1].length < length; --k)
    g_timing.longest[k] = g_timing.longest[k - 1];
  g_timing.longest[k] = Stretch{length, g_timing.previous, to};
}

inline bool timing_hook() noexcept {
  const Clock::time_point now = Clock::now();
  Chain here;
  if (g_timing.where) here.depth = ::backtrace(here.frames.data(), here.frames.size());
  note_stretch(now - g_timing.last, here);
  g_timing.previous = here;
  g_timing.last = Clock::now();
  if (++g_timing.polls != g_timing.stop_at) return false;
  g_timing.stopped = now;
  return true;
}

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline void print_chain(const char* label, const Chain& chain) {
  std::fprintf(stderr, "  %s\n", label);
  if (chain.depth == 0) {
    std::fprintf(stderr, "    (the start or the end of the run)\n");
    return;
  }
  char** names = ::backtrace_symbols(chain.frames.data(), chain.depth);
  for (int k = 0; k < chain.depth; ++k) std::fprintf(stderr, "    %s\n", names ? names[k] : "?");
  std::free(names);
}

}  // namespace poll_timing_detail

/// Runs `op` (true when it ran to the end) never stopped, then stopped at nine points of its
/// polls; `reset` runs before each run, untimed. Reports "{name}.poll_gap", the longest stretch
/// without a poll (from the start, between two, or up to the end of the run that is never
/// stopped), and "{name}.stop", the longest time from a hook that asks to stop to the
/// operation's return, freeing what the run made included.
inline void measure_polls(std::string_view name, const std::string& size,
                          const std::function<void()>& reset, const std::function<bool()>& op) {
  using namespace poll_timing_detail;
  const bool where = std::getenv("OV_BENCH_GAP_WHERE") != nullptr;
  (void)ov::set_interrupt_hook(&timing_hook);
  reset();
  g_timing = Timing{};
  g_timing.where = where;
  g_timing.last = Clock::now();
  if (!op()) {
    std::fprintf(stderr, "%.*s failed\n", static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
  note_stretch(Clock::now() - g_timing.last, Chain{});
  const Clock::duration gap = g_timing.worst_gap;
  for (const Stretch& stretch : g_timing.longest) {
    if (stretch.length == Clock::duration{}) break;
    std::fprintf(stderr, "%.*s: stretch of %.3f s\n", static_cast<int>(name.size()), name.data(),
                 seconds(stretch.length));
    print_chain("from", stretch.from);
    print_chain("to", stretch.to);
  }
  const uint64_t polls = g_timing.polls;
  Clock::duration stop{};
  for (uint64_t k = 1; k <= 9 && polls > 0; ++k) {
    reset();
    g_timing = Timing{};
    g_timing.stop_at = std::max<uint64_t>(1, polls * k / 10);
    g_timing.last = Clock::now();
    if (op()) continue;
    stop = std::max(stop, Clock::now() - g_timing.stopped);
  }
  (void)ov::set_interrupt_hook(nullptr);
  report(std::string(name) + ".poll_gap", size, seconds(gap), 1);
  report(std::string(name) + ".stop", size + " " + std::to_string(polls) + " polls", seconds(stop),
         1);
}

}  // namespace bench
