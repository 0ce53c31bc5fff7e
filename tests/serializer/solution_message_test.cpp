// Solution message: version-1 bytes and round trips, version-0 reading, hostile input.
#include "serializer/solution_message.hpp"

#include <gtest/gtest.h>

#include "base/panic.hpp"
#include "hex.hpp"
#include "serializer/timing_message.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Builds raw message bytes from a callback that writes fields one by one, so a test can hand-craft
// inputs that encode_solution_v1 would never produce.
Bytes message(auto emit) { return encode_message(emit); }

// Every column gets one value per sample, and the counts are sized from num_samples() after all
// columns exist, so each sample gets a count of 1. A column that add_binary_column refuses shows
// up as a test failure rather than an abort.
Solution with_binary(std::vector<std::pair<std::string, std::vector<double>>> columns) {
  Solution s;
  for (auto& [name, values] : columns) EXPECT_TRUE(s.add_binary_column(name, values, std::nullopt));
  s.counts.assign(s.num_samples(), 1);
  return s;
}

// Turns a decode result into the text that the tables compare against: "ok" on success, else the
// error's display text. Success and failure cases can then share one expectation column.
std::string error_of(const Result<Solution>& r) { return r ? "ok" : r.error().display(); }

// Fixes the exact version-1 bytes for a binary-only solution, a spin solution with sense Max, and
// a solution with counts but no columns. A constraint solution is checked only by fragments.
TEST(SolutionMessageTest, GoldenBytes) {
  const Solution s = with_binary({{"a", {1, 0, 1}}, {"b", {0, 0, 1}}});
  EXPECT_EQ(to_hex(encode_solution_v1(s).value()),
            "08 03 12 01 61 12 01 62 1A 08 4D 69 6E 69 6D 69 7A 65 2A 02 00 00 32 01 25 38 02 "
            "62 03 01 01 01");

  // Unlike with_binary, no counts are assigned here, so the expected bytes describe a spin column
  // with the default counts state.
  Solution spins;
  ASSERT_TRUE(spins.add_spin_column("s", std::vector<double>{-1, 1, -1}, std::nullopt));
  spins.sense = Sense::Max;
  EXPECT_EQ(to_hex(encode_solution_v1(spins).value()),
            "08 03 12 01 73 1A 08 4D 61 78 69 6D 69 7A 65 2A 01 01 42 01 05 48 01");

  Solution c = with_binary({{"a", {1, 0}}});
  c.constraints["k"] = {1, 0};
  // Only substrings are matched for the constraint case, as the trailing comments mark: one
  // fragment for the flag bits with their count, one for the single constraint name.
  const std::string bytes = to_hex(encode_solution_v1(c).value());
  EXPECT_NE(bytes.find("8A 01 01 01 90 01 01"), std::string::npos) << bytes;  // bits, count
  EXPECT_NE(bytes.find("AA 01 01 6B"), std::string::npos) << bytes;           // one name

  // A solution with counts but no columns still encodes its sense and both counts. Decoding gives
  // back the counts even though no sample column exists to size them.
  Solution empty;
  empty.counts = {4, 5};
  EXPECT_EQ(to_hex(encode_solution_v1(empty).value()), "1A 08 4D 69 6E 69 6D 69 7A 65 62 02 04 05");
  auto back = decode_solution_v1(encode_solution_v1(empty).value());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->samples.empty());
  EXPECT_EQ(back->counts, (std::vector<uint64_t>{4, 5}));
}

// Populates every field at once: five columns of four kinds, per-sample values, two constraints, a
// bound, feasibility, timing and a non-default sense.
TEST(SolutionMessageTest, FullRoundTrip) {
  Solution s;
  ASSERT_TRUE(s.add_binary_column("b", std::vector<double>{1, 0, 1}, std::nullopt));
  // 1e15 is below 2^53, so the integer column holds it exactly in a double and the round-trip
  // comparison can be exact.
  ASSERT_TRUE(s.add_integer_column("i", std::vector<double>{-7, 0, 1e15}, std::nullopt));
  s.add_real_column("r", std::vector<double>{0.5, -0.0, 1e-300});
  ASSERT_TRUE(s.add_spin_column("s", std::vector<double>{1, -1, -1}, std::nullopt));
  ASSERT_TRUE(s.add_binary_column("b2", std::vector<double>{0, 1, 1}, std::nullopt));
  s.counts = {1, 2, 3};
  s.obj_values = std::vector<double>{1.5, 2.5, -3.0};
  s.raw_energies = std::vector<double>{0.0, 1.0, 2.0};
  s.constraints["c1"] = {1, 1, 0};
  s.constraints["c2"] = {1, 0, 1};
  s.variable_bounds["i"] = {1, 1, 1};
  s.feasible = FlagList{1, 0, 0};
  s.sense = Sense::Max;
  Timing t;
  t.start = WallInstant{100, 0};
  t.total = 2.0;
  t.timings.insert_or_assign("x", std::vector<double>{0.25});
  s.timing = t;

  // Both the plain and the compressed form go through the top-level
  // encode_solution/decode_solution pair, and each must give back every field that was set.
  for (const auto compress : {false, true}) {
    auto blob = encode_solution(s, compress, std::nullopt);
    ASSERT_TRUE(blob);
    auto back = decode_solution(*blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples, s.samples);
    EXPECT_EQ(back->variable_names(), s.variable_names());
    EXPECT_EQ(back->counts, s.counts);
    EXPECT_EQ(back->obj_values, s.obj_values);
    EXPECT_EQ(back->raw_energies, s.raw_energies);
    EXPECT_EQ(back->constraints, s.constraints);
    EXPECT_EQ(back->variable_bounds, s.variable_bounds);
    EXPECT_EQ(back->feasible, s.feasible);
    EXPECT_EQ(back->timing, s.timing);
    EXPECT_EQ(back->sense, Sense::Max);
  }
}

TEST(SolutionMessageTest, AbsentListsAndFeasibility) {
  Solution s = with_binary({{"a", {1, 0}}});
  // Feasibility without any constraint or bound results does not survive the round trip.
  s.feasible = FlagList{1, 0};  // set, but no constraint or bound results
  auto back = decode_solution_v1(encode_solution_v1(s).value());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->obj_values);
  EXPECT_FALSE(back->raw_energies);
  // The decoder does not keep a feasible list of its own here. With no constraint or bound columns
  // it yields none, even though one was set before encoding.
  EXPECT_FALSE(back->feasible);
  EXPECT_FALSE(back->timing);

  Solution none;
  // An explicitly empty objective list cannot be told apart from no list after a round trip: it
  // comes back absent.
  none.obj_values = std::vector<double>{};
  auto zero = decode_solution_v1(encode_solution_v1(none).value());
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->obj_values);
}

TEST(SolutionMessageTest, ResultsOfSamplesWithoutColumns) {
  // Samples of no variables keep their counts and results; the flags size the matrices.
  Solution s;
  s.counts = {1, 1};
  s.constraints["c"] = {1, 0};
  s.variable_bounds["v"] = {0, 1};
  // error_of is streamed on failure so the decoder's own reason appears in the test output.
  auto back = decode_solution_v1(encode_solution_v1(s).value());
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_TRUE(back->samples.empty());
  EXPECT_EQ(back->counts, s.counts);
  EXPECT_EQ(back->constraints, s.constraints);
  EXPECT_EQ(back->variable_bounds, s.variable_bounds);
  // feasible is rebuilt from the flags rather than carried. Sample 0 has constraint 1 but bound 0,
  // and sample 1 has constraint 0 but bound 1, so each sample fails one check and the list reads 0
  // 0.
  EXPECT_EQ(back->feasible, (FlagList{0, 0}));
}

TEST(SolutionMessageTest, MatrixNamesAndSense) {
  // two samples, one binary column "a"; constraint matrix of 2 unnamed columns: bits 1 0 / 1 1
  auto base = [](auto& o) {
    o.varint(1, 2);
    o.string_present(2, "a");
    o.bytes(5, hex("00"));
    o.bytes(6, hex("01"));
    o.varint(7, 1);
    o.packed_varints(12, std::vector<uint64_t>{1, 1});
  };
  auto a = decode_solution_v1(message([&](auto& o) {
    base(o);
    o.string(3, "Max");
    o.bytes(17, hex("0D"));
    o.varint(18, 2);
    o.bytes(19, hex("02"));
    o.varint(20, 1);
  }));
  ASSERT_TRUE(a) << error_of(a);
  EXPECT_EQ(a->sense, Sense::Max);
  // Unnamed constraint columns are named c0, c1 by position. The bits are laid out one sample per
  // row, 1 0 then 1 1, so c0 reads 1 1 down the samples and c1 reads 0 1.
  EXPECT_EQ(a->constraints.at("c0"), (FlagList{1, 1}));
  EXPECT_EQ(a->constraints.at("c1"), (FlagList{0, 1}));
  // Bound columns take the solution's variable names instead of positional names, so the single
  // bound column is keyed "a".
  EXPECT_EQ(a->variable_bounds.at("a"), (FlagList{0, 1}));  // names from variable_names
  // Sample 0 fails c1 and is infeasible. Sample 1 passes both constraints and its bound, so
  // feasible reads 0 1.
  EXPECT_EQ(a->feasible, (FlagList{0, 1}));

  struct Case {
    const char* sense;
    const char* text;
  };
  // o.string drops an empty value, as the writer's golden bytes show, so the empty case writes no
  // sense field at all: a missing sense is refused. The lowercase "maximize" case shows the match
  // is case-sensitive, while the short forms Min and Max are accepted.
  for (const auto& c : {Case{"maximize", "decoding failed: Matching variant not found"},
                        Case{"", "decoding failed: Matching variant not found"},
                        Case{"Minimize", "ok"}, Case{"Min", "ok"}, Case{"Maximize", "ok"}}) {
    EXPECT_EQ(error_of(decode_solution_v1(message([&](auto& o) {
                base(o);
                o.string(3, c.sense);
              }))),
              c.text)
        << c.sense;
  }
}

TEST(SolutionMessageTest, TimingFieldForms) {
  Timing t;
  t.total = 1.0;
  // bytes_present writes the field even when it is empty, so the third case really delivers a
  // zero-length timing field rather than leaving the field out.
  auto with_timing = [](Bytes field) {
    return message([&](auto& o) {
      o.string(3, "Min");
      o.bytes_present(4, field);
    });
  };
  // The nested versioned frame is unwrapped before the timing is read. start was never set on t,
  // so it stays absent.
  auto nested = decode_solution_v1(with_timing(write_nested_versioned(encode_timing_v1(t))));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->timing->total, 1.0);
  EXPECT_FALSE(nested->timing->start);
  // no marker: legacy layout, start and end at the epoch
  auto legacy = decode_solution_v1(with_timing(hex("11 00 00 00 00 00 00 00 40")));
  ASSERT_TRUE(legacy);
  // As in the legacy timing tests, the total comes from the stored times rather than from a field
  // of its own, and the legacy reader always fills in start.
  EXPECT_EQ(legacy->timing->total, 2.0);
  EXPECT_TRUE(legacy->timing->start);
  // A present but empty timing field still yields a timing, with total 0, rather than none.
  auto empty = decode_solution_v1(with_timing({}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->timing->total, 0.0);
}

TEST(SolutionMessageTest, HostileInput) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {message([](auto& o) {  // three counts for two samples
         o.varint(1, 2);
         o.string_present(2, "a");
         o.bytes(5, hex("00"));
         o.bytes(6, hex("01"));
         o.varint(7, 1);
         o.string(3, "Min");
         o.packed_varints(12, std::vector<uint64_t>{1, 1, 1});
       }),
       "decoding failed: counts holds 3 entries for 2 samples"},
      {message([](auto& o) {  // one objective value for two samples
         o.varint(1, 2);
         o.string_present(2, "a");
         o.bytes(5, hex("00"));
         o.bytes(6, hex("01"));
         o.varint(7, 1);
         o.string(3, "Min");
         o.packed_varints(12, std::vector<uint64_t>{1, 1});
         o.packed_doubles(13, std::vector<double>{1.0});
       }),
       "decoding failed: obj_values holds 1 entries for 2 samples"},
      {message([](auto& o) {  // a huge sample count without columns, one flag row
         // 2^62 samples with no columns: the one flag row given cannot cover them, and the error
         // prints the full count.
         o.varint(1, uint64_t{1} << 62);
         o.string(3, "Min");
         o.bytes(17, hex("01"));
         o.varint(18, 1);
       }),
       "decoding failed: num_samples 4611686018427387904 exceeds the stored flag rows"},
      {hex("1A 01 FF"),
       "decoding failed: failed to decode Protobuf message: SerSolution.sense: "
       "invalid string value: data is not UTF-8 encoded"},
      {hex("0A 00"),
       "decoding failed: failed to decode Protobuf message: "
       "SerSolution.num_samples: invalid wire type: LengthDelimited (expected "
       "Varint)"},
  };
  // Errors from the wire layer carry the message and field name after the decoding-failed and
  // Protobuf prefixes.
  for (const auto& c : cases) EXPECT_EQ(error_of(decode_solution_v1(c.bytes)), c.text);

  // A huge constraint count sizes nothing: names exist only for columns that receive bits.
  auto wide = decode_solution_v1(message([](auto& o) {
    o.string(3, "Min");
    o.bytes(17, hex("FF"));
    o.varint(18, uint64_t{1} << 60);
  }));
  ASSERT_TRUE(wide);
  // The constraint count is given as 2^60, yet the decoded solution has no constraints at all.
  EXPECT_TRUE(wide->constraints.empty());

  // These inputs break an internal invariant rather than a format rule, so decoding throws
  // InternalFailure instead of returning an error.
  const Bytes panics[] = {
      message([](auto& o) {  // bins too short
        o.varint(1, 9);
        o.string_present(2, "a");
        o.string(3, "Min");
        o.bytes(5, hex("00"));
        o.bytes(6, hex("01"));
        o.varint(7, 1);
      }),
      message([](auto& o) {  // column code 5
        o.varint(1, 1);
        o.string_present(2, "a");
        o.string(3, "Min");
        o.bytes(5, hex("05"));
      }),
  };
  for (const auto& bytes : panics)
    EXPECT_THROW((void)decode_solution_v1(bytes), InternalFailure) << to_hex(bytes);
}

// ---- version 0 ----

auto opt_bool_vec(std::vector<bool> values) {
  // Writes one entry whose field 1 is a nested vector message holding the packed flags in its own
  // field 1. The flags are captured by value because the returned lambda outlives this call.
  return [values](auto& entry) {
    entry.message(1, [&](auto& vec) { vec.packed_varints(1, values); });
  };
}

TEST(SolutionMessageV0Test, SampleMajorColumns) {
  // Version 0 keeps column kinds and values in separate byte fields, names in repeated field 15,
  // and sense as a full word.
  auto s = decode_solution_v0(message([](auto& o) {
    o.varint(1, 2);
    o.bytes(3, hex("00 00"));
    o.bytes(4, hex("01 00 00 01"));
    o.string_present(15, "x");
    o.string_present(15, "y");
    o.packed_varints(8, std::vector<uint64_t>{1, 1});
    o.packed_varints(10, std::vector<bool>{false, false});
    o.packed_varints(12, std::vector<bool>{false, false});
    o.string(18, "Minimize");
  }));
  ASSERT_TRUE(s) << error_of(s);
  // Version 0 stores binary values sample by sample: 01 00 belongs to sample 0 (x then y) and 00
  // 01 to sample 1, so x reads 1 0 and y reads 0 1.
  EXPECT_EQ(s->samples.at("x").values()[0], 1.0);
  EXPECT_EQ(s->samples.at("x").values()[1], 0.0);
  EXPECT_EQ(s->samples.at("y").values()[0], 0.0);
  EXPECT_EQ(s->samples.at("y").values()[1], 1.0);

  // Without a sample count the stored value and name build no column, and decoding still succeeds.
  auto none = decode_solution_v0(message([](auto& o) {
    o.bytes(3, hex("00"));
    o.bytes(4, hex("01"));
    o.string_present(15, "x");
  }));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->samples.empty());

  auto bad = decode_solution_v0(message([](auto& o) {
    o.varint(1, 1);
    o.bytes(3, hex("00"));
    o.bytes(4, hex("02"));
    o.string_present(15, "x");
  }));
  ASSERT_FALSE(bad);
  // A binary column holding 2 is reported as a sample type mismatch rather than as a decoding
  // failure.
  EXPECT_EQ(bad.error().kind(), ErrorKind::SampleIncompatibleVtype);
}

TEST(SolutionMessageV0Test, PresenceFlagsOfValueLists) {
  auto a = decode_solution_v0(message([](auto& o) {
    o.packed_doubles(9, std::vector<double>{1.0, 2.0});
    o.packed_varints(10, std::vector<bool>{true, false});
  }));
  ASSERT_TRUE(a);
  // Two objective values with flags but no samples produce no obj_values list, and no error
  // either.
  EXPECT_FALSE(a->obj_values);
  EXPECT_FALSE(a->raw_energies);  // no flags and an empty list

  // Samples of a solution never evaluated: both lists of both kinds empty, the values absent.
  const auto samples = [](auto& o) {
    o.varint(1, 2);
    o.bytes(3, hex("00"));
    o.bytes(4, hex("01 00"));
    o.string_present(15, "x");
    o.packed_varints(8, std::vector<uint64_t>{1, 1});
  };
  auto unevaluated = decode_solution_v0(message(samples));
  ASSERT_TRUE(unevaluated) << error_of(unevaluated);
  EXPECT_EQ(unevaluated->num_samples(), 2u);
  EXPECT_FALSE(unevaluated->obj_values);
  EXPECT_FALSE(unevaluated->raw_energies);
  // A list of the wrong length is refused still, flagged or not.
  for (const int field : {9, 11}) {
    auto short_list = decode_solution_v0(message([&](auto& o) {
      samples(o);
      o.packed_doubles(field, std::vector<double>{1.0});
    }));
    ASSERT_FALSE(short_list);
    EXPECT_EQ(short_list.error().display(), std::string("decoding failed: ") +
                                                (field == 9 ? "obj_values" : "raw_energies") +
                                                " holds 1 entries for 2 samples");
  }
}

TEST(SolutionMessageV0Test, ConstraintEntriesAndInferredSense) {
  // Two samples of one real column "r" with counts and a flag list; each case adds entries for
  // constraints and bounds.
  auto base = [](auto& o) {
    o.varint(1, 2);
    o.bytes(3, hex("03"));
    o.packed_doubles(7, std::vector<double>{0.5, 1.5});
    o.string_present(15, "r");
    o.packed_varints(8, std::vector<uint64_t>{1, 1});
    o.packed_varints(12, std::vector<bool>{false, false});
  };
  auto no_obj = [](auto& o) { o.packed_varints(10, std::vector<bool>{false, false}); };
  // Each field-16 entry is one sample's row of constraint flags. Rows true false for both samples
  // give c0 = 1 1 and c1 = 0 0, and since c1 fails everywhere, feasible is 0 0.
  auto s = decode_solution_v0(message([&](auto& o) {
    base(o);
    no_obj(o);
    o.message(16, opt_bool_vec({true, false}));
    o.message(16, opt_bool_vec({true, false}));
    o.string(18, "Min");
  }));
  ASSERT_TRUE(s) << error_of(s);
  EXPECT_EQ(s->constraints.at("c0"), (FlagList{1, 1}));
  EXPECT_EQ(s->constraints.at("c1"), (FlagList{0, 0}));
  EXPECT_EQ(s->feasible, (FlagList{0, 0}));

  // an entry without `vector` drops the constraint results but not the bounds
  auto dropped = decode_solution_v0(message([&](auto& o) {
    base(o);
    no_obj(o);
    o.message(16, opt_bool_vec({true}));
    o.message(16, [](auto&) {});
    o.message(17, opt_bool_vec({true}));
    o.message(17, opt_bool_vec({false}));
  }));
  ASSERT_TRUE(dropped) << error_of(dropped);
  EXPECT_TRUE(dropped->constraints.empty());
  EXPECT_EQ(dropped->variable_bounds.at("r"), (FlagList{1, 0}));

  // No sense is written, and field 13 is given as 1 with varint_present, so the sense must be
  // inferred from the objective value at index 1.
  auto inferred = [&](std::vector<double> obj) {
    auto r = decode_solution_v0(message([&](auto& o) {
      base(o);
      o.packed_doubles(9, obj);
      o.varint_present(13, 1);
      o.message(16, opt_bool_vec({true}));
      o.message(16, opt_bool_vec({true}));
    }));
    EXPECT_TRUE(r) << error_of(r);
    return r->sense;
  };
  // With 3, 5 the value at index 1 is the larger, giving Max. With 5, 3 it is the smaller, giving
  // Min.
  EXPECT_EQ(inferred({3.0, 5.0}), Sense::Max);
  EXPECT_EQ(inferred({5.0, 3.0}), Sense::Min);
}

TEST(SolutionMessageV0Test, TimingAndDispatch) {
  Timing t;
  t.total = 4.0;
  const Bytes v0 = message([&](auto& o) {
    o.bytes_present(14, write_versioned(encode_timing_v1(t), 1));  // no 0xFE marker
    o.string(18, "Max");
  });
  // The payload is compressed and then framed as version 0, so decode_solution must pick the
  // version-0 reader. That reader in turn opens the timing's own version-1 frame.
  auto blob = decode_solution(write_versioned(*write_compressed(v0, true, 1), 0));
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->timing->total, 4.0);
  EXPECT_EQ(blob->sense, Sense::Max);

  // A version-0 timing field without the frame falls back to the legacy timing layout, here giving
  // a total of 2.0.
  auto legacy = decode_solution_v0(
      message([](auto& o) { o.bytes_present(14, hex("11 00 00 00 00 00 00 00 40")); }));
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->timing->total, 2.0);
}

TEST(SolutionMessageV0Test, HostileInput) {
  auto nested_error = decode_solution_v0(hex("82 01 04 0A 02 08 80"));
  ASSERT_FALSE(nested_error);
  // Nested failures list the innermost field first and the outer message fields after it.
  EXPECT_EQ(nested_error.error().display(),
            "decoding failed: failed to decode Protobuf message: BoolVec.values: "
            "OptBoolVec.vector: SerSolution.constraints: invalid varint");
  // columns of one kind with different lengths (step 2 over five values)
  auto uneven = decode_solution_v0(message([](auto& o) {
    o.varint(1, 2);
    o.bytes(3, hex("03 03"));
    o.packed_doubles(7, std::vector<double>{1, 2, 3, 4, 5});
    o.string_present(15, "p");
    o.string_present(15, "q");
    o.packed_varints(8, std::vector<uint64_t>{1, 1, 1});
  }));
  ASSERT_FALSE(uneven);
  // Sample-major values 1 to 5 split with step 2 give p the values 1 3 5 and q only 2 4, so q is
  // the column reported.
  EXPECT_EQ(uneven.error().display(), "decoding failed: column 'q' holds 2 entries for 3 samples");
}

TEST(SolutionMessageV0Test, InconsistentListsAreDecodingErrors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // A binary column "x" of one sample with its count: 08 01 1A 01 00 22 01 01 7A 01 78 42 01 01.
  const Case cases[] = {
      {"08 03 1A 01 00 22 01 01 7A 01 78", "bins holds 1 entries for 3 samples"},
      {"08 02 1A 01 01 2A 01 01 7A 01 78", "spins holds 1 entries for 2 samples"},
      {"08 02 1A 01 02 32 01 05 7A 01 78", "ints holds 1 entries for 2 samples"},
      {"08 02 1A 01 03 3A 08 00 00 00 00 00 00 F0 3F 7A 01 78",
       "reals holds 1 entries for 2 samples"},
      {"08 01 1A 01 09 7A 01 78", "undefined sample type 9 of column 'x'"},
      // sense inferred from the objective value at best_sample_idx 5 of one
      {"08 01 1A 01 00 22 01 01 7A 01 78 42 01 01 4A 08 00 00 00 00 00 00 F0 3F 68 05 "
       "82 01 05 0A 03 0A 01 01",
       "best_sample_idx 5 is out of range for 1 objective values"},
      // flags of one sample in a solution without columns
      {"82 01 05 0A 03 0A 01 01", "constraint 'c0' holds 1 entries for 0 samples"},
      {"7A 01 78 8A 01 05 0A 03 0A 01 01", "bound 'x' holds 1 entries for 0 samples"},
  };
  // Every case is a whole version-0 message in hex, and the common decoding-failed prefix is added
  // here, not in the table.
  for (const auto& c : cases)
    EXPECT_EQ(error_of(decode_solution_v0(hex(c.bytes))), std::string("decoding failed: ") + c.text)
        << c.bytes;
}

// Empty value lists read as absent, flagged or not, as the version-1 reader reads them: a
// solution reads the same once written again.
TEST(SolutionMessageV0Test, EmptyValueListsReadAsAfterRewriting) {
  struct Case {
    const char* bytes;
    bool obj_values, raw_energies;
  };
  const Case cases[] = {
      {"", false, false},
      {"52 01 01 62 01 01", false, false},  // both flagged present, both empty
      {"08 01 1A 01 00 22 01 01 7A 01 78 42 01 01 52 01 01", false, false},
      // raw energies (2.0) without samples or flags
      {"5A 08 00 00 00 00 00 00 00 40", false, true},
      {"08 01 1A 01 00 22 01 01 7A 01 78 42 01 01 4A 08 00 00 00 00 00 00 F0 3F", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Every case must first decode under version 0. Its list presence is then checked against the
    // table before rewriting.
    auto old = decode_solution_v0(hex(c.bytes));
    ASSERT_TRUE(old) << error_of(old);
    EXPECT_EQ(old->obj_values.has_value(), c.obj_values);
    EXPECT_EQ(old->raw_energies.has_value(), c.raw_energies);
    // Rewriting through the version-1 encoder and reading back must keep both lists exactly as the
    // version-0 reader left them, present or absent.
    auto again = decode_solution_v1(encode_solution_v1(*old).value());
    ASSERT_TRUE(again) << error_of(again);
    EXPECT_EQ(again->obj_values, old->obj_values);
    EXPECT_EQ(again->raw_energies, old->raw_energies);
  }
}

}  // namespace
}  // namespace ov
