// Legacy `SerTiming` layout: start, end and one "qpu" duration.
#include "serializer/timing_message.hpp"

namespace ov {
namespace {

constexpr const char* kMsg = "SerTiming";

// Start and end in seconds as stored; qpu is optional, so a missing duration adds no timing entry.
struct LegacyTiming {
  double start = 0.0;
  double end = 0.0;
  std::optional<double> qpu;
};

// Fields 1 to 3 may come in any order, with the last occurrence winning; other fields are skipped.
Decoded<LegacyTiming> parse_legacy(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  LegacyTiming t;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.float64(k, t.start), kMsg, "start");
        break;
      case 2:
        OV_WIRE_FIELD(r.float64(k, t.end), kMsg, "end");
        break;
      case 3:
        OV_WIRE_FIELD(r.float64(k, t.qpu.emplace()), kMsg, "qpu");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return t;
}

}  // namespace

Result<Timing> decode_timing_legacy(ByteView bytes, InterruptPoll& poll) {
  auto parsed = parse_legacy(bytes, poll);
  if (!parsed) return fail(parsed.error().to_error());
  Timing t;
  const WallInstant start = seconds_to_instant(parsed->start);
  const WallInstant end = seconds_to_instant(parsed->end);
  // Borrow step: start 1.8 s and end 3.2 s give secs 2 and nanos -600000000, which becomes
  // 400000000 with secs 1, so the total is 1.4.
  int64_t secs = end.seconds - start.seconds;
  int64_t nanos = static_cast<int64_t>(end.nanos) - start.nanos;
  if (nanos < 0) {
    nanos += 1000000000;
    --secs;
  }
  // An end before the start fails instead of giving a negative total.
  if (secs < 0) return fail(Error::internal("second time provided was later than self"));
  t.start = start;
  t.end = end;
  t.total = static_cast<double>(secs) + static_cast<double>(nanos) / 1e9;
  // The single qpu duration becomes a one-element list under "qpu".
  if (parsed->qpu) t.timings.insert_or_assign("qpu", std::vector<double>{*parsed->qpu});
  return t;
}

Result<Timing> decode_timing_legacy(ByteView bytes) {
  InterruptPoll poll;
  return decode_timing_legacy(bytes, poll);
}

}  // namespace ov
