// Timing message: current and legacy layouts, instant conversions.
#include "serializer/timing_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "hex.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

TEST(TimingMessageTest, GoldenBytes) {
  // A default timing encodes to no bytes at all.
  Timing empty;
  EXPECT_EQ(to_hex(encode_timing_v1(empty)), "");

  Timing t;
  // A start at the epoch, an entry with an empty list and a total of -0.0 are all values a
  // default-skipping writer might drop; the expected bytes pin down what is written.
  t.start = WallInstant{0, 0};
  t.timings.insert_or_assign("a", std::vector<double>{});
  t.timings.insert_or_assign("b", std::vector<double>{2.0});
  t.total = -0.0;
  EXPECT_EQ(to_hex(encode_timing_v1(t)),
            "12 03 0A 01 61 12 0F 0A 01 62 12 0A 0A 08 00 00 00 00 00 00 00 40 "
            "19 00 00 00 00 00 00 00 00");
}

TEST(TimingMessageTest, CurrentLayoutRoundTrips) {
  // Empty input decodes to a default timing: total 0, no start or end, no entries.
  auto empty = decode_timing_v1({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->total, 0.0);
  EXPECT_FALSE(empty->start);
  EXPECT_FALSE(empty->end);
  EXPECT_TRUE(empty->timings.empty());

  Timing t;
  t.start = WallInstant{0, 0};
  t.end = WallInstant{1700000000, 250000000};
  t.total = 3.75;
  t.timings.insert_or_assign("sample", std::vector<double>{0.5, 1.25});
  // An entry under the empty name with an empty list must also survive the round trip.
  t.timings.insert_or_assign("", std::vector<double>{});
  t.timings.insert_or_assign("post", std::vector<double>{7.0});
  auto back = decode_timing_v1(encode_timing_v1(t));
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, t);
  // A start at the epoch comes back present, so a zero instant is not confused with no instant.
  EXPECT_TRUE(back->start);
}

TEST(TimingMessageTest, LaterEntryOfSameNameReplaces) {
  // entries: ("a", [1.0]), ("a", [2.0]), (no name, no list)
  auto t =
      decode_timing_v1(hex("12 0F 0A 01 61 12 0A 0A 08 00 00 00 00 00 00 F0 3F "
                           "12 0F 0A 01 61 12 0A 0A 08 00 00 00 00 00 00 00 40 12 00"));
  ASSERT_TRUE(t) << t.error().display();
  // Two keys remain: the second "a" entry replaced the first, and the entry with neither name nor
  // list became an empty list under the empty name.
  ASSERT_EQ(t->timings.size(), 2u);
  EXPECT_EQ(t->timings.at("a"), std::vector<double>{2.0});
  EXPECT_TRUE(t->timings.at("").empty());
}

TEST(TimingMessageTest, LegacyLayout) {
  // start 10.0, end 12.5, qpu 0.75
  auto t =
      decode_timing_legacy(hex("09 00 00 00 00 00 00 24 40 11 00 00 00 00 00 00 29 40 "
                               "19 00 00 00 00 00 00 E8 3F"));
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->start, (WallInstant{10, 0}));
  EXPECT_EQ(t->end, (WallInstant{12, 500000000}));
  // The legacy total is end minus start, 12.5 - 10.0 = 2.5. The end of 12.5 splits into 12 s and
  // 500000000 ns, and the qpu value becomes the one entry under "qpu".
  EXPECT_EQ(t->total, 2.5);
  ASSERT_EQ(t->timings.size(), 1u);
  EXPECT_EQ(t->timings.at("qpu"), std::vector<double>{0.75});

  // With only an end given, start is taken as the epoch, so the total equals the end, 12.5, and no
  // qpu entry is made.
  auto no_qpu = decode_timing_legacy(hex("11 00 00 00 00 00 00 29 40"));
  ASSERT_TRUE(no_qpu);
  EXPECT_TRUE(no_qpu->timings.empty());
  EXPECT_EQ(no_qpu->total, 12.5);

  auto empty = decode_timing_legacy({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->start, (WallInstant{0, 0}));
  EXPECT_EQ(empty->end, (WallInstant{0, 0}));
  EXPECT_EQ(empty->total, 0.0);

  auto backwards =
      decode_timing_legacy(hex("09 00 00 00 00 00 00 29 40 11 00 00 00 00 00 00 24 40"));
  // A start later than the end is reported as an internal error carrying the underlying message,
  // not as a decoding failure.
  ASSERT_FALSE(backwards);
  EXPECT_EQ(backwards.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(backwards.error().display(),
            "internal Orvela error: 'second time provided was later than self'");
}

TEST(TimingMessageTest, MalformedTexts) {
  struct Case {
    const char* input;
    bool legacy;
    const char* text;
  };
  const Case cases[] = {
      {"08 01", false, "SerTiming.total: invalid wire type: Varint (expected SixtyFourBit)"},
      {"12 03 12 01 08", false,
       "DoubleList.data: SerTiming.timings: invalid wire type: Varint (expected SixtyFourBit)"},
      {"12 03 0A 01 FF", false,
       "SerTiming.timings: invalid string value: data is not UTF-8 encoded"},
      {"19 00", false, "SerTiming.maybe_start: buffer underflow"},
      {"22 00", false,
       "SerTiming.maybe_end: invalid wire type: LengthDelimited (expected SixtyFourBit)"},
      {"18 00", true, "SerTiming.qpu: invalid wire type: Varint (expected SixtyFourBit)"},
  };
  for (const auto& c : cases) {
    // The legacy flag picks which reader runs, and both readers add the same decoding-failed and
    // Protobuf prefixes.
    auto r = c.legacy ? decode_timing_legacy(hex(c.input)) : decode_timing_v1(hex(c.input));
    ASSERT_FALSE(r) << c.input;
    EXPECT_EQ(r.error().display(),
              std::string("decoding failed: failed to decode Protobuf message: ") + c.text);
  }
}

TEST(TimingMessageTest, SecondsToInstantRounding) {
  struct Case {
    double seconds;
    int64_t secs;
    uint32_t nanos;
  };
  const Case cases[] = {
      {0.0, 0, 0},
      {1.5, 1, 500000000},
      {std::ldexp(1.0, -30), 0, 1},        // 0.93 ns
      {std::ldexp(1.0, -10), 0, 976562},   // 976562.5 ns: tie to even
      {std::ldexp(3.0, -10), 0, 2929688},  // 2929687.5 ns: tie to even
      {1.0 - std::ldexp(1.0, -40), 1, 0},  // rounds up into the next second
      {1e-300, 0, 0},
      {1700000000.25, 1700000000, 250000000},
  };
  // Fractions are rounded to whole nanoseconds with ties to even. A round-up to 1e9 ns carries
  // into the seconds, as the 1 - 2^-40 case shows, giving 1 s and 0 ns.
  for (const auto& c : cases) {
    EXPECT_EQ(seconds_to_instant(c.seconds), (WallInstant{c.secs, c.nanos})) << c.seconds;
  }
  // Negative values (even -1e-300), NaN, infinity and 1e19 all throw. 1e19 seconds is more than an
  // int64 count of seconds can hold.
  for (const double bad :
       {-1.0, -1e-300, std::nan(""), 1e19, std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW((void)seconds_to_instant(bad), InternalFailure) << bad;
  }
  // The reverse conversion refuses negative seconds and otherwise adds the nanoseconds as a
  // fraction: 12 s and 500000000 ns give 12.5.
  EXPECT_THROW((void)instant_to_seconds(WallInstant{-1, 0}), InternalFailure);
  EXPECT_EQ(instant_to_seconds(WallInstant{12, 500000000}), 12.5);
}

}  // namespace
}  // namespace ov
