// `PyTiming`: construction from a total or a dict, the instants as UTC datetimes, named sums and
// lists, item assignment, text and equality.
#include "python/timer/py_timing.hpp"

// The datetime C API; its macros need the interpreter's header first.
#include <datetime.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/lock_pair.hpp"
#include "io/timing_text.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/list_args.hpp"

namespace ov::py {

// The class check comes first, so a wrong type fails before any borrow is taken. The handle is
// copied while the shared borrow is held, and the borrow ends at the closing brace. The optional
// lets that copy outlive the block, so the read lock and the `Timing` copy come only after the
// borrow is gone.
PyResult<Timing> PyTiming::snapshot(PyObject* object) {
  OV_TRY(downcast(object));
  std::optional<TimingHandle> handle;
  {
    auto borrow = OV_TRY(PyTiming::borrow(object));
    handle.emplace(payload(object));
  }
  return Timing(*handle->read());
}

namespace {

// One value of `from_dict`'s dict: a number, or a sequence of numbers.
struct DurationsArg {
  std::vector<double> seconds;

  // The single-number form is tried first. `propagate_stop` can end the extraction with the float
  // attempt's failure instead of falling through to the list form.
  static PyResult<DurationsArg> extract(PyObject* object) {
    auto single = extract_float(object);
    if (single) return DurationsArg{{*single}};
    OV_TRY(propagate_stop(single));
    auto list = FromPy<ListOf<double>>::extract(object);
    if (list) return DurationsArg{std::move(list->items)};
    // Both attempts failed, so both errors are reported under one "Item" error with variants Float
    // and List, in that order.
    PendingPyError failures[] = {
        field_extraction_error("Item::Float", std::move(single).error()),
        field_extraction_error("Item::List", std::move(list).error()),
    };
    static constexpr std::string_view kVariants[] = {"Float", "List"};
    return py_fail(enum_extraction_error("Item", kVariants, failures));
  }
};

}  // namespace

// With this specialization, `DictOf<DurationsArg>` in `from_dict` converts each dict value through
// `DurationsArg::extract`.
template <>
struct FromPy<DurationsArg> : ExtractVia<&DurationsArg::extract> {};

namespace {

// The constructor gives each new `PyTiming` a fresh handle. An absent total is passed to
// `Timing::from_total` as is.
TimingHandle timing_new(Optional<double> total) {
  return TimingHandle::make(Timing::from_total(total));
}

// The class argument is not used, so the result is whatever `ToPy<Timing>` wraps. A single number
// becomes a one-element list: {"solve": 1.5, "io": [0.2, 0.3]} gives ("solve", [1.5]) and ("io",
// [0.2, 0.3]).
Timing from_dict(PyTypeObject*, DictOf<DurationsArg> timings, Optional<double> total) {
  std::vector<std::pair<std::string, std::vector<double>>> lists;
  lists.reserve(timings.entries.size());
  for (auto& [name, durations] : timings.entries) {
    lists.emplace_back(std::move(name), std::move(durations.seconds));
  }
  return Timing::from_lists(std::move(lists), total);
}

// This caches the datetime C API pointer. Release on store and acquire on load make a thread that
// sees the pointer also see what it points to. When two threads race, both import, and each stores
// what it got.
std::atomic<PyDateTime_CAPI*> g_datetime_api{nullptr};

// A failed import leaves the cache empty, so the next call tries the import again.
PyResult<PyDateTime_CAPI*> datetime_api() {
  if (PyDateTime_CAPI* api = g_datetime_api.load(std::memory_order_acquire)) return api;
  auto* api = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
  if (api == nullptr) return py_fail_fetched();
  g_datetime_api.store(api, std::memory_order_release);
  return api;
}

// The epoch in UTC plus the instant's days, seconds and microseconds (nanoseconds truncated).
// An instant beyond what a datetime holds raises the datetime's OverflowError.
PyResult<PyRef> utc_datetime(const WallInstant& instant) {
  PyDateTime_CAPI* api = OV_TRY(datetime_api());
  const DatetimeParts parts = datetime_parts(instant);
  // Beyond a timedelta's range either way; clamped so the conversion to int stays defined.
  constexpr int64_t kDaysLimit = 1'000'000'000;
  const auto days = static_cast<int>(std::clamp<int64_t>(parts.days, -kDaysLimit, kDaysLimit));
  // The timedelta is built with normalize set to 1, so seconds and microseconds are carried into
  // days. For example, days 19000, seconds 3600 and microseconds 500 added to the UTC epoch give
  // 2022-01-08 01:00:00.000500 UTC.
  PyRef epoch = PyRef::steal(
      api->DateTime_FromDateAndTime(1970, 1, 1, 0, 0, 0, 0, api->TimeZone_UTC, api->DateTimeType));
  if (!epoch) return py_fail_fetched();
  PyRef delta =
      PyRef::steal(api->Delta_FromDelta(days, static_cast<int>(parts.seconds),
                                        static_cast<int>(parts.microseconds), 1, api->DeltaType));
  if (!delta) return py_fail_fetched();
  PyRef sum = PyRef::steal(PyNumber_Add(epoch.get(), delta.get()));
  if (!sum) return py_fail_fetched();
  return sum;
}

// A pointer to member picks `start` or `end`. The optional is copied while the read guard
// temporary lives, which is until the end of that statement. The datetime is therefore built with
// no lock held, and an unset instant gives None.
template <std::optional<WallInstant> Timing::*Field>
PyResult<PyRef> instant(const TimingHandle& timing) {
  const std::optional<WallInstant> value = (*timing.read()).*Field;
  if (!value) return none();
  return utc_datetime(*value);
}

double total(const TimingHandle& timing) { return timing.read()->total; }

std::optional<double> total_for(const TimingHandle& timing, std::string_view name) {
  return timing.read()->total_for(name);
}

// `get` returns the key's list of durations, while `item` (`__getitem__`) returns their sum from
// `sum_of`.
std::vector<double> get(const TimingHandle& timing, std::string_view key) {
  return timing.read()->durations(key);
}

double item(TimingHandle& timing, std::string_view key) { return timing.read()->sum_of(key); }

// The write lock is taken on this object's own handle only.
void set_item(TimingHandle& timing, std::string_view key, double value) {
  timing.write()->set(std::string(key), value);
}

// The same text serves both `str` and `repr`.
std::string text(const TimingHandle& timing) {
  std::string out;
  fmt_repr(out, *timing.read());
  return out;
}

PyResult<PyRef> richcompare(Ref<PyTiming> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  // Anything that is not a `PyTiming` gives NotImplemented, so Python falls back to its default
  // comparison. Orderings also give NotImplemented, and `!=` is the negation of `==`.
  std::optional<TimingHandle> other_timing = try_clone_payload<PyTiming>(other);
  if (!other_timing) return not_implemented();
  // One lock when both reach one timing: a NaN total still makes it unequal to itself.
  return boolean(with_read_read(self.payload, *other_timing,
                                [](const Timing& a, const Timing& b) { return a == b; }));
}

}  // namespace

void PyTiming::define(ClassBuilder<PyTiming>& c) {
  c.constructor<"(total)", &timing_new>();
  c.class_method<"from_dict(timings, total)", &from_dict>();
  c.getter<"start", &instant<&Timing::start>>();
  c.getter<"end", &instant<&Timing::end>>();
  c.getter<"total", &total>(
      "The total time in seconds an algorithm needed to run. Computed as the\n"
      "difference of end and start time.\n"
      "\n"
      "Raises\n"
      "------\n"
      "RuntimeError\n"
      "    If total_seconds cannot be computed due to an inconsistent start or end time.");
  c.method<"total_for(timing)", &total_for>();
  c.method<"get(key)", &get>();
  c.slot<Py_mp_subscript, &item, "__getitem__(key)">();
  c.slot<Py_mp_ass_subscript, &set_item, "__setitem__(key, value)">();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
  c.slot<Py_tp_richcompare, &richcompare>();
}

}  // namespace ov::py
