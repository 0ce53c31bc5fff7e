// `SerTiming`: the timing message (current layout written and read, legacy layout read).
#pragma once

#include "base/error.hpp"
#include "core/solution/timing.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

/// Total, named lists (insertion order), and the instants with explicit presence.
Bytes encode_timing_v1(const Timing& timing);
/// The readers step `poll` (their own when not given) as they read; `Interrupted` when it asks
/// to stop.
Result<Timing> decode_timing_v1(ByteView bytes);
Result<Timing> decode_timing_v1(ByteView bytes, InterruptPoll& poll);
/// Start, end and one "qpu" duration; the total is end minus start. An end before the start
/// fails with `Internal`.
Result<Timing> decode_timing_legacy(ByteView bytes);
Result<Timing> decode_timing_legacy(ByteView bytes, InterruptPoll& poll);

/// Whole seconds plus nanoseconds / 1e9. Panics for an instant before the epoch.
double instant_to_seconds(const WallInstant& instant);
/// The epoch plus the duration, nanoseconds rounded to nearest, ties to even. Panics for a
/// negative, NaN or too large number.
WallInstant seconds_to_instant(double seconds);

}  // namespace ov
