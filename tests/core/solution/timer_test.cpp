// Tests of timers, sub-timers and timing equality.
#include "core/solution/timer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace ov {
namespace {

TEST(TimerTest, ImmediateStopIsShortAndOrdered) {
  const Timer timer = Timer::start();
  const Timing timing = timer.stop();
  EXPECT_GE(timing.total, 0.0);
  EXPECT_LT(timing.total, 0.5);
  ASSERT_TRUE(timing.start && timing.end);
  EXPECT_EQ(*timing.start, timer.start_instant());
  const auto as_pair = [](const WallInstant& w) { return std::pair(w.seconds, w.nanos); };
  EXPECT_LE(as_pair(*timing.start), as_pair(*timing.end));
  EXPECT_TRUE(timing.timings.empty());
}

TEST(TimerTest, NamedDurationsKeepFirstRecordingOrder) {
  const Timer timer = Timer::start();
  const double d1 = timer.record("a").stop();
  const double d2 = timer.record("b").stop();
  const double d3 = timer.record("a").stop();
  const Timing timing = timer.stop();
  ASSERT_EQ(timing.timings.size(), 2u);
  auto it = timing.timings.begin();
  EXPECT_EQ(it->first, "a");
  EXPECT_EQ(it->second, (std::vector<double>{d1, d3}));
  ++it;
  EXPECT_EQ(it->first, "b");
  EXPECT_EQ(it->second, (std::vector<double>{d2}));
}

TEST(TimerTest, LaterRecordingsMissEarlierTimingAndOutliveTimer) {
  std::optional<Timer> timer = Timer::start();
  const SubTimer late = timer->record("late");
  const Timing first = timer->stop();
  const Shared<TimingMap> map = timer->map();
  timer.reset();
  const double seconds = late.stop();
  EXPECT_TRUE(first.timings.empty());
  EXPECT_EQ(map.read()->at("late"), std::vector<double>{seconds});
}

TEST(TimerTest, SubTimerDurationIsLastOfItsList) {
  const Timer timer = Timer::start();
  const SubTimer sub = timer.record("step");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double seconds = sub.stop();
  EXPECT_GE(seconds, 0.002);
  EXPECT_EQ(timer.stop().timings.at("step").back(), seconds);
}

TEST(TimerTest, DurationSecondsSplitsWholeAndFraction) {
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(2'500'000'000)), 2.5);
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(0)), 0.0);
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(1)), 1e-9);
}

Timing make_timing() {
  Timing t;
  t.start = WallInstant{100, 5};
  t.end = WallInstant{101, 7};
  t.total = 1.000000002;
  t.timings["a"] = {0.25, 0.5};
  t.timings["b"] = {1.0};
  return t;
}

TEST(TimingTest, Equality) {
  const Timing base = make_timing();
  EXPECT_EQ(base, make_timing());

  Timing reordered;
  reordered.start = base.start;
  reordered.end = base.end;
  reordered.total = base.total;
  reordered.timings["b"] = {1.0};
  reordered.timings["a"] = {0.25, 0.5};
  EXPECT_EQ(base, reordered);

  Timing end_nano = make_timing();
  end_nano.end->nanos += 1;
  EXPECT_NE(base, end_nano);

  Timing no_start = make_timing();
  no_start.start.reset();
  EXPECT_NE(base, no_start);

  Timing shorter = make_timing();
  shorter.timings["a"].pop_back();
  EXPECT_NE(base, shorter);

  Timing renamed = make_timing();
  renamed.timings.erase("b");
  renamed.timings["c"] = {1.0};
  EXPECT_NE(base, renamed);

  Timing nan_total = make_timing();
  nan_total.total = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nan_total == nan_total);
}

}  // namespace
}  // namespace ov
