// Current `SerTiming` layout and the conversions between instants and seconds.
#include "serializer/timing_message.hpp"

#include <bit>
#include <cmath>

#include "base/panic.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

constexpr const char* kMsg = "SerTiming";

DecodeStatus read_double_list(WireReader& r, std::vector<double>& out) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      // Values from field 1 go into `out`, and every other field is skipped.
      OV_WIRE_FIELD(r.repeated_float64(k, out), "DoubleList", "data");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return {};
}

// A map entry: field 1 the name, field 2 the list; either may be missing.
DecodeStatus read_timing_entry(WireReader& r, std::string& name, std::vector<double>& list) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE(r.string(k, name));
    } else if (k.field == 2) {
      // The list is read as a nested message through `read_double_list`. An entry without field 2
      // keeps an empty list.
      OV_WIRE(r.message(k, [&](WireReader& in) { return read_double_list(in, list); }));
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return {};
}

Decoded<Timing> parse_timing_v1(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  Timing t;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.float64(k, t.total), kMsg, "total");
        break;
      case 2: {
        std::string name;
        std::vector<double> list;
        OV_WIRE_FIELD(
            r.message(k, [&](WireReader& in) { return read_timing_entry(in, name, list); }), kMsg,
            "timings");
        // A later entry of the same name replaces the earlier one in its place.
        t.timings.insert_or_assign(std::move(name), std::move(list));
        break;
      }
      case 3: {
        double s;
        OV_WIRE_FIELD(r.float64(k, s), kMsg, "maybe_start");
        // `seconds_to_instant` panics on negative, NaN or too large input, so such a stored start
        // aborts instead of returning a decode error.
        t.start = seconds_to_instant(s);
        break;
      }
      case 4: {
        double s;
        OV_WIRE_FIELD(r.float64(k, s), kMsg, "maybe_end");
        t.end = seconds_to_instant(s);
        break;
      }
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return t;
}

}  // namespace

double instant_to_seconds(const WallInstant& instant) {
  if (instant.seconds < 0) [[unlikely]]
    panic("time instant is earlier than the UNIX epoch");
  // For example, `{3, 500000000}` gives 3.5.
  return static_cast<double>(instant.seconds) + static_cast<double>(instant.nanos) / 1e9;
}

WallInstant seconds_to_instant(double seconds) {
  if (seconds < 0.0) [[unlikely]]
    panic("cannot convert float seconds to Duration: value is negative");
  // 2^63 seconds do not fit the instant's signed 64-bit seconds.
  if (!(seconds < 9223372036854775808.0)) [[unlikely]]
    panic("cannot convert float seconds to Duration: value is either too big or NaN");
  const double whole = std::floor(seconds);
  const double fraction = seconds - whole;  // exact
  int64_t secs = static_cast<int64_t>(whole);
  uint32_t nanos = 0;
  if (fraction != 0.0) {
    // fraction = mantissa * 2^-shift exactly; nanos = round_half_even(mantissa * 1e9 / 2^shift).
    int exponent;
    const double m = std::frexp(fraction, &exponent);  // fraction = m * 2^exponent, m in [0.5, 1)
    // The double's 53-bit significand makes `m * 2^53` an integer in [2^52, 2^53), so the cast
    // loses nothing.
    const auto mantissa = static_cast<unsigned __int128>(std::ldexp(m, 53));
    // Because fraction < 1, exponent ≤ 0 and shift ≥ 53. For example, fraction 0.5 gives m = 0.5,
    // exponent 0, mantissa 2^52 and shift 53.
    const int shift = 53 - exponent;
    // A shift of 100 or more means mantissa * 1e9 / 2^shift < 2^-17, which always rounds to 0
    // nanoseconds. Skipping that case also keeps the shifts within 128 bits, since scaled < 2^83.
    if (shift < 100) {
      const unsigned __int128 scaled = mantissa * 1000000000u;
      // Continuing the 0.5 example, q = 2^52 * 1e9 >> 53 = 500000000 with rem 0, so nanos =
      // 500000000.
      const unsigned __int128 q = scaled >> shift;
      const unsigned __int128 rem = scaled - (q << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      uint64_t n = static_cast<uint64_t>(q);
      // The value is rounded up above half, and exactly at half only when `n` is odd, which gives
      // ties to even.
      if (rem > half || (rem == half && (n & 1))) ++n;
      // A fraction just below 1 can round up to a full second, which carries into `secs` and
      // leaves nanos at 0.
      if (n >= 1000000000u) {
        n -= 1000000000u;
        ++secs;
      }
      nanos = static_cast<uint32_t>(n);
    }
  }
  return WallInstant{secs, nanos};
}

Bytes encode_timing_v1(const Timing& timing) {
  // Both instants are converted before encoding starts, so an instant before the epoch panics
  // first. An absent instant's 0.0 is never written.
  const double start = timing.start ? instant_to_seconds(*timing.start) : 0.0;
  const double end = timing.end ? instant_to_seconds(*timing.end) : 0.0;
  return encode_message([&](auto& out) {
    out.float64(1, timing.total);
    for (const auto& [name, list] : timing.timings) {
      out.message(2, [&](auto& entry) {
        entry.string(1, name);
        // An empty list omits the nested list message, and the reader then rebuilds it as an empty
        // list.
        if (!list.empty()) entry.message(2, [&](auto& data) { data.packed_doubles(1, list); });
      });
    }
    // `float64_present` writes even 0.0, so the presence of the instant survives a round trip.
    if (timing.start) out.float64_present(3, start);
    if (timing.end) out.float64_present(4, end);
  });
}

Result<Timing> decode_timing_v1(ByteView bytes, InterruptPoll& poll) {
  auto t = parse_timing_v1(bytes, poll);
  // Wire-level decode errors become ordinary `Error`s here.
  if (!t) return fail(t.error().to_error());
  return std::move(*t);
}

Result<Timing> decode_timing_v1(ByteView bytes) {
  InterruptPoll poll;
  return decode_timing_v1(bytes, poll);
}

}  // namespace ov
