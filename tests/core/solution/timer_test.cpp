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
  // Stopping at once must give a total between 0 and 0.5 seconds, with both instants set and the
  // start equal to the timer's own.
  const Timer timer = Timer::start();
  const Timing timing = timer.stop();
  EXPECT_GE(timing.total, 0.0);
  EXPECT_LT(timing.total, 0.5);
  ASSERT_TRUE(timing.start && timing.end);
  EXPECT_EQ(*timing.start, timer.start_instant());
  // Comparing (seconds, nanos) pairs orders instants by seconds first, then nanoseconds.
  const auto as_pair = [](const WallInstant& w) { return std::pair(w.seconds, w.nanos); };
  EXPECT_LE(as_pair(*timing.start), as_pair(*timing.end));
  // No sub-timer was recorded, so the map is empty.
  EXPECT_TRUE(timing.timings.empty());
}

TEST(TimerTest, NamedDurationsKeepFirstRecordingOrder) {
  const Timer timer = Timer::start();
  const double d1 = timer.record("a").stop().value();
  const double d2 = timer.record("b").stop().value();
  const double d3 = timer.record("a").stop().value();
  const Timing timing = timer.stop();
  // A repeated name appends to its list, and names keep the order of their first recording: "a"
  // stays before "b".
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
  SubTimer late = timer->record("late");
  // The Timing from stop is taken before the late sub-timer ends, so it lacks that entry.
  const Timing first = timer->stop();
  // The shared map taken here still receives the duration after the timer itself is destroyed.
  const Shared<TimingMap> map = timer->map();
  timer.reset();
  const double seconds = late.stop().value();
  EXPECT_TRUE(first.timings.empty());
  EXPECT_EQ(map.read()->at("late"), std::vector<double>{seconds});
}

TEST(TimerTest, SubTimerDurationIsLastOfItsList) {
  const Timer timer = Timer::start();
  SubTimer sub = timer.record("step");
  // The 2 ms sleep gives the duration a lower bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double seconds = sub.stop().value();
  EXPECT_GE(seconds, 0.002);
  // A timer can be stopped more than once; each stop reads the current map.
  EXPECT_EQ(timer.stop().timings.at("step").back(), seconds);
  // A sub-timer stops once; the second stop records nothing.
  EXPECT_TRUE(sub.stopped());
  EXPECT_EQ(sub.stop().error().display(), "internal Orvela error: 'timer already stopped'");
  EXPECT_EQ(timer.stop().timings.at("step").size(), 1u);
}

TEST(TimerTest, DurationSecondsSplitsWholeAndFraction) {
  // 2,500,000,000 ns is 2 whole seconds plus 0.5, and 1 ns must come out as exactly 1e-9.
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(2'500'000'000)), 2.5);
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(0)), 0.0);
  EXPECT_EQ(duration_seconds(std::chrono::nanoseconds(1)), 1e-9);
}

// End minus start is 1 s and 2 ns, matching the total 1.000000002.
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

  // Names inserted in the other order still compare equal, so equality matches lists by name, not
  // by position.
  Timing reordered;
  reordered.start = base.start;
  reordered.end = base.end;
  reordered.total = base.total;
  reordered.timings["b"] = {1.0};
  reordered.timings["a"] = {0.25, 0.5};
  EXPECT_EQ(base, reordered);

  Timing end_nano = make_timing();
  // A single nanosecond in an instant makes a difference.
  end_nano.end->nanos += 1;
  EXPECT_NE(base, end_nano);

  Timing no_start = make_timing();
  // A missing instant differs from a set one.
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
  // Totals compare as plain doubles, so a NaN total is unequal even to itself.
  EXPECT_FALSE(nan_total == nan_total);
}

TEST(TimingTest, MadeFromTotalsAndLists) {
  // A missing total becomes 0.
  EXPECT_EQ(Timing::from_total(std::nullopt).total, 0.0);
  EXPECT_EQ(Timing::from_total(3.0).total, 3.0);

  // With no total given, it is the sum of every duration: 1 + 2 + 3 = 6.
  Timing t = Timing::from_lists({{"a", {1.0}}, {"b", {2.0, 3.0}}}, std::nullopt);
  EXPECT_EQ(t.total, 6.0);
  EXPECT_EQ(t.durations("a"), std::vector<double>{1.0});
  EXPECT_EQ(t.sum_of("b"), 5.0);
  EXPECT_EQ(t.total_for("b"), 5.0);
  // An unknown name sums to 0 and has no total and no durations.
  EXPECT_EQ(t.sum_of("x"), 0.0);
  EXPECT_FALSE(t.total_for("x").has_value());
  EXPECT_TRUE(t.durations("x").empty());

  // Empty sums are -0.0.
  const Timing empty = Timing::from_lists({}, std::nullopt);
  EXPECT_TRUE(std::signbit(empty.total));
  const Timing empty_list = Timing::from_lists({{"a", {}}}, std::nullopt);
  EXPECT_TRUE(std::signbit(empty_list.total));
  EXPECT_TRUE(std::signbit(*empty_list.total_for("a")));

  // set replaces the list with one value and keeps the name's place; a new name goes at the end.
  t.set("b", 7.0);
  t.set("c", 1.0);
  EXPECT_EQ(t.durations("b"), std::vector<double>{7.0});
  EXPECT_EQ(t.timings.begin()->first, "a");
  EXPECT_EQ((t.timings.begin() + 1)->first, "b");
  // A given total overrides the sum 1.0.
  EXPECT_EQ(Timing::from_lists({{"a", {1.0}}}, 9.5).total, 9.5);
}

TEST(TimingTest, AppendAddsTotalsAndJoinsLists) {
  Timing first = make_timing();
  Timing later;
  later.total = 2.0;
  later.start = WallInstant{500, 0};
  later.timings["c"] = {4.0};
  later.timings["a"] = {1.0};
  // Totals add, the first start stays, lists join with the later values last, and new names follow
  // the existing ones, so "c" comes third.
  first.append(later);
  EXPECT_EQ(first.total, 1.000000002 + 2.0);
  EXPECT_EQ(first.start, (WallInstant{100, 5}));
  EXPECT_EQ(first.durations("a"), (std::vector<double>{0.25, 0.5, 1.0}));
  EXPECT_EQ((first.timings.begin() + 2)->first, "c");
}

TEST(TimingTest, DatetimePartsFloorBeforeTheEpoch) {
  // 3 * 86400 + 5 seconds splits into 3 days and 5 seconds; 1,999,999 ns truncates to 1999
  // microseconds.
  const DatetimeParts p = datetime_parts(WallInstant{86400 * 3 + 5, 1'999'999});
  EXPECT_EQ(p.days, 3);
  EXPECT_EQ(p.seconds, 5);
  EXPECT_EQ(p.microseconds, 1999);
  // One second before the epoch floors to day -1 at second 86399.
  const DatetimeParts before = datetime_parts(WallInstant{-1, 0});
  EXPECT_EQ(before.days, -1);
  EXPECT_EQ(before.seconds, 86399);
}

}  // namespace
}  // namespace ov
