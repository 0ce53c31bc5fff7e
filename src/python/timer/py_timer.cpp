// `PyTimer` and `PySubTimer`: starting, recording named steps and stopping.
#include "python/timer/py_timer.hpp"

#include <string>
#include <string_view>

#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/timer/py_timing.hpp"

namespace ov::py {

namespace {

Timer timer_new() { return Timer::start(); }

SubTimer record(const Timer& timer, std::string_view timing) {
  return timer.record(std::string(timing));
}

// Measures from the same start every time; the named durations as they stand now.
Timing stop(const Timer& timer) { return timer.stop(); }

Result<double> stop_step(SubTimer& step) { return step.stop(); }

}  // namespace

void PyTimer::define(ClassBuilder<PyTimer>& c) {
  c.constructor<"()", &timer_new>();
  c.static_method<"start()", &timer_new>(
      "Create a timer that starts counting immediately.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "Timer\n"
      "    The timer.");
  c.method<"record(timing)", &record>();
  c.method<"stop()", &stop>(
      "Stop the timer, and get the resulting `Timing` object.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "Timing\n"
      "    The timing object that holds the start and end time.");
}

void PySubTimer::define(ClassBuilder<PySubTimer>& c) { c.method<"stop()", &stop_step>(); }

}  // namespace ov::py
