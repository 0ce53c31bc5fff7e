// Integer-to-binary: weights, exact widths, the artifact and the mapping back.
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"

#include <gtest/gtest.h>

#include "../../../base/interrupt_scope.hpp"
#include "../../model_fixture.hpp"
#include "../../opened.hpp"
#include "core/model/variables_exist.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

using testing::names;
using testing::text;
using Weights = std::vector<uint64_t>;

TEST(IntegerToBinaryTest, Weights) {
  const std::pair<uint64_t, Weights> cases[] = {{1, {1}},       {2, {1, 1}},    {3, {1, 2}},
                                                {5, {1, 2, 2}}, {7, {1, 2, 4}}, {10, {1, 2, 4, 3}}};
  for (const auto& [d, weights] : cases) EXPECT_EQ(binary_weights(d), weights) << d;
}

TEST(IntegerToBinaryTest, ReplacesBoundedIntegers) {
  testing::ModelFixture f;
  const VarRef x = f.integer("x", 0, 10);
  const VarRef y = f.integer("y", -3, 4);
  const VarRef z = f.integer("z", 2, 3);
  const VarRef fixed = f.integer("k", 6, 6);
  const VarRef a = f.var("a", Vtype::Binary);
  f.model.objective = f.expr().lin(x, 1).lin(y, 1).lin(fixed, 1).quad(z, a, 1);
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass::apply(f.model).value();
  EXPECT_EQ(text(f.model.objective),
            "a z_b0 + 2 a + x_b0 + 2 x_b1 + 4 x_b2 + 3 x_b3 + y_b0 + 2 y_b1 + 4 y_b2 + 3");
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"a", "x_b0", "x_b1", "x_b2", "x_b3", "y_b0",
                                                    "y_b1", "y_b2", "z_b0"}));
  EXPECT_EQ(artifact.varmap.at("x").size(), 4u);
  EXPECT_EQ(artifact.varmap.at("x").at("x_b3"), 3u);
  EXPECT_EQ(artifact.offsetmap.at("y"), -3);
  EXPECT_EQ(artifact.varmap.at("z").at("z_b0"), 1u);
  EXPECT_EQ(artifact.offsetmap.at("z"), 2);
  // Equal bounds: the variable is its constant.
  EXPECT_TRUE(artifact.varmap.at("k").empty());
  EXPECT_EQ(artifact.offsetmap.at("k"), 6);
  EXPECT_EQ(IntegerToBinaryArtifact::decode(artifact.encode().value()).value(), artifact);
}

// A pass manager's run writes the artifact from the integers it replaced, without the maps: the
// same bytes as the maps give, over widths of no binary, one, several and sixty-one.
TEST(IntegerToBinaryTest, ExpansionsWriteTheArtifactsBytes) {
  testing::ModelFixture f;
  f.integer("k", 6, 6);
  f.integer("x", 0, 10);
  f.integer("w", -1, 0x1p60);
  f.integer("a_long_name_beyond_the_inline_capacity_of_a_string", -3, -2);
  Model copy = f.model.deep_clone();
  const IntegerExpansions expansions = IntegerToBinaryPass::expand(f.model).value();
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass::apply(copy).value();
  EXPECT_EQ(expansions.artifact().value(), artifact);
  EXPECT_EQ(expansions.encode().value(), artifact.encode().value());
  EXPECT_EQ(artifact.varmap.at("w").at("w_b60"), 2u);
}

TEST(IntegerToBinaryTest, WidthsAreExactIntegers) {
  // [-1, 2^60]: the width 2^60 + 1 rounds to 2^60 in floating point, which would leave the
  // upper bound out of reach.
  testing::ModelFixture f;
  f.integer("x", -1, 0x1p60);
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass::apply(f.model).value();
  const auto& weights = artifact.varmap.at("x");
  ASSERT_EQ(weights.size(), 61u);
  uint64_t sum = 0;
  for (const auto& [name, w] : weights) sum += w;
  EXPECT_EQ(sum, (uint64_t{1} << 60) + 1);
  EXPECT_EQ(weights.at("x_b60"), 2u);
}

TEST(IntegerToBinaryTest, Failures) {
  const auto failure = [](double lower, double upper, bool lower_unbounded, bool upper_unbounded) {
    testing::ModelFixture f;
    const VarRef done = f.integer("a", 0, 1);
    f.var("x", Vtype::Integer,
          LazyBounds{lower_unbounded ? Bound::unbounded() : Bound::finite(lower),
                     upper_unbounded ? Bound::unbounded() : Bound::finite(upper)});
    f.model.objective = f.expr().lin(done, 1);
    auto ran = IntegerToBinaryPass::apply(f.model);
    EXPECT_FALSE(done.check_exists());  // replaced before the failure
    EXPECT_EQ(text(f.model.objective), "a_b0");
    return ran ? std::string("ok") : ran.error().display();
  };
  const std::string prefix =
      "external: transformation 'integer-to-binary' failed: Integer variable 'x' ";
  EXPECT_EQ(failure(0, 0, false, true), prefix + "cannot be unbounded at upper for this pass.");
  EXPECT_EQ(failure(0, 0, true, false), prefix + "cannot be unbounded at lower for this pass.");
  EXPECT_EQ(failure(0, 0, true, true),
            prefix + "cannot be unbounded at lower and upper for this pass.");
  EXPECT_EQ(failure(0, 0x1p62, false, false),
            prefix + "has a range of 2^62 or more, which this pass cannot represent.");
  EXPECT_EQ(failure(1, 0x1p62, false, false), "ok");
  // An empty range is refused, not collapsed into a value.
  EXPECT_EQ(failure(3, 1, false, false),
            prefix + "has the empty range [3, 1], which no value can take.");
  EXPECT_EQ(failure(-1, -2, false, false),
            prefix + "has the empty range [-1, -2], which no value can take.");
  EXPECT_EQ(failure(0x1p63, 0x1p63 + 4096, false, false),
            prefix + "has a bound beyond the 64-bit integers, which this pass cannot represent.");

  testing::ModelFixture taken;
  taken.integer("x", 0, 3);
  taken.var("x_b1", Vtype::Binary);
  EXPECT_EQ(IntegerToBinaryPass::apply(taken.model).error().display(),
            "external: transformation 'integer-to-binary' failed: integer-to-binary cannot "
            "expand 'x': the name 'x_b1' is taken");
}

TEST(IntegerToBinaryTest, NameOfAnIntegerReplacedBefore) {
  // The integer x_b0 is replaced first and frees its name, which x's binary then takes.
  testing::ModelFixture f;
  const VarRef y = f.integer("x_b0", 0, 3);
  const VarRef x = f.integer("x", 0, 1);
  f.model.objective = f.expr().lin(y, 1).lin(x, 10);
  const IntegerToBinaryArtifact artifact = IntegerToBinaryPass::apply(f.model).value();
  EXPECT_EQ(names(f.env), (std::vector<std::string>{"x_b0_b0", "x_b0_b1", "x_b0"}));
  EXPECT_EQ(text(f.model.objective), "x_b0_b0 + 2 x_b0_b1 + 10 x_b0");
  // Each integer is read from its own binaries, whichever name another one had.
  Solution solution;
  for (const auto& [name, values] : std::vector<std::pair<std::string, std::vector<double>>>{
           {"x_b0_b0", {0, 1}}, {"x_b0_b1", {1, 1}}, {"x_b0", {0, 1}}}) {
    solution.add_binary_column(name, values, std::nullopt).value();
  }
  const Solution back = IntegerToBinaryPass::backward(artifact, std::move(solution)).value();
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"x_b0", "x"}));
  EXPECT_EQ(back.samples.at("x_b0"), SampleColumn(ColumnKind::Integer, {2, 3}));
  EXPECT_EQ(back.samples.at("x"), SampleColumn(ColumnKind::Integer, {0, 1}));

  // The other way round x_b0 is still in the model when x's binary would take its name.
  testing::ModelFixture reversed;
  reversed.integer("x", 0, 1);
  reversed.integer("x_b0", 0, 3);
  EXPECT_EQ(IntegerToBinaryPass::apply(reversed.model).error().display(),
            "external: transformation 'integer-to-binary' failed: integer-to-binary cannot "
            "expand 'x': the name 'x_b0' is taken");
}

// A solution's columns in order with their kinds and values, then its counts.
std::string text_of(const Solution& s) {
  std::string out;
  for (const auto& [name, column] : s.samples) {
    out += name + ":" + std::string(column_kind_name(column.kind()));
    for (const double v : column.values()) out += " " + std::to_string(v);
    out += ";";
  }
  for (const uint64_t count : s.counts) out += " " + std::to_string(count);
  return out;
}

// The mapping of a record's bytes, through the lists read in place and through the decoded
// artifact: the two agree on the result or on the error, which is returned.
PassResult<Solution> both_ways(ByteView bytes, const Solution& solution) {
  auto lists = IntegerToBinaryLists::decode(bytes);
  auto artifact = IntegerToBinaryArtifact::decode(bytes);
  EXPECT_EQ(lists.has_value(), artifact.has_value());
  if (!artifact) {
    if (!lists) {
      EXPECT_EQ(lists.error().display(), artifact.error().display());
    }
    return fail(TranspileError::external(std::move(artifact).error()));
  }
  if (!lists) return fail(TranspileError::external(std::move(lists).error()));
  const auto text = [](const PassResult<Solution>& mapped) {
    return mapped ? text_of(*mapped) : mapped.error().display();
  };
  PassResult<Solution> read = IntegerToBinaryPass::backward_from_lists(*lists, solution.clone());
  PassResult<Solution> decoded = IntegerToBinaryPass::backward(*artifact, solution.clone());
  EXPECT_EQ(text(read), text(decoded));
  return decoded;
}

PassResult<Solution> both_ways(const IntegerToBinaryArtifact& artifact, const Solution& solution) {
  return both_ways(artifact.encode().value(), solution);
}

TEST(IntegerToBinaryTest, Backward) {
  IntegerToBinaryArtifact artifact;
  artifact.varmap["x"] = {{"x_b0", 1}, {"x_b1", 2}};
  artifact.offsetmap["x"] = 5;
  Solution solution;
  solution.add_binary_column("x_b0", std::vector<double>{1, 0, 1}, std::nullopt).value();
  solution.add_real_column("r", std::vector<double>{0.5, 0.5, 0.5});
  solution.add_binary_column("x_b1", std::vector<double>{1, 1, 1}, std::nullopt).value();
  solution.counts = {1, 2, 3};
  const Solution back = both_ways(artifact, solution).value();
  EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"r", "x"}));
  // Samples 1 and 3 both give x = 8 and merge.
  EXPECT_EQ(back.samples.at("x"), SampleColumn(ColumnKind::Integer, {8, 7}));
  EXPECT_EQ(back.counts, (std::vector<uint64_t>{4, 2}));

  // Values beyond 2^53 are summed exactly and rounded once.
  IntegerToBinaryArtifact big;
  big.varmap["y"] = {{"y_b0", 1}, {"y_b1", uint64_t{1} << 60}};
  big.offsetmap["y"] = -(int64_t{1} << 60);
  Solution ones;
  ones.add_binary_column("y_b0", std::vector<double>{1}, std::nullopt).value();
  ones.add_binary_column("y_b1", std::vector<double>{1}, std::nullopt).value();
  EXPECT_EQ(both_ways(big, ones).value().samples.at("y")[0], 1.0);

  Solution missing;
  missing.add_binary_column("x_b0", std::vector<double>{1}, std::nullopt).value();
  EXPECT_EQ(
      both_ways(artifact, missing).error().display(),
      "external: backward 'orvela::integer-to-binary' failed: No entry for variable 'x_b1' in "
      "solution.");
  IntegerToBinaryArtifact no_offset;
  no_offset.varmap["x"] = {};
  EXPECT_EQ(both_ways(no_offset, Solution{}).error().display(),
            "external: backward 'orvela::integer-to-binary' failed: No offset for variable 'x' in "
            "artifact.");
  // Without integer variables the samples are still merged.
  Solution twice;
  twice.add_binary_column("a", std::vector<double>{1, 1}, std::nullopt).value();
  twice.counts = {1, 1};
  EXPECT_EQ(both_ways(IntegerToBinaryArtifact{}, twice).value().counts, (std::vector<uint64_t>{2}));
}

// Messages no pass writes: repeated keys (an integer, a binary of one integer, an offset), lists
// of unequal lengths, a binary shared by two integers, an integer named as another's binary. The
// lists resolve them as the maps do: a key keeps its first place and its last value.
TEST(IntegerToBinaryTest, ListsReadEveryMessageAsTheMapsDo) {
  Solution solution;
  for (const char* name : {"a_b0", "a_b1", "b_b0", "shared", "c"}) {
    solution.add_binary_column(name, std::vector<double>{1, 0, 1}, std::nullopt).value();
  }
  solution.add_binary_column("z", std::vector<double>{0, 0, 1}, std::nullopt).value();
  solution.counts = {1, 1, 1};
  const auto entry = [](std::vector<std::pair<std::string, uint64_t>> pairs,
                        size_t extra_weights = 0) {
    return [=](auto& out) {
      std::vector<uint64_t> weights;
      for (const auto& [binary, weight] : pairs) {
        out.string_present(1, binary);
        weights.push_back(weight);
      }
      for (size_t k = 0; k < extra_weights; ++k) weights.push_back(100);
      out.packed_varints(2, weights);
    };
  };
  const Bytes message = encode_message([&](auto& out) {
    for (const char* name : {"a", "b", "a", "c_b0", "dropped"}) out.string_present(1, name);
    out.message(2, entry({{"a_b0", 1}, {"a_b1", 2}}));
    out.message(2, entry({{"b_b0", 4}, {"shared", 1}, {"b_b0", 3}}, 1));
    // The later entry of "a": its first binary repeated eleven times, so that a map finds it.
    std::vector<std::pair<std::string, uint64_t>> many;
    for (uint64_t k = 1; k <= 11; ++k) many.emplace_back("a_b0", k);
    many.emplace_back("shared", 5);
    out.message(2, entry(many));
    out.message(2, entry({{"c", 1}, {"z", 8}}));
    for (const char* name : {"a", "b", "c_b0", "a", "b"}) {
      out.message(3, [&](auto& key) { key.string(1, name); });
    }
    out.packed_varints(4, std::vector<int64_t>{10, 20, 30, 40});
  });
  for (const Bytes& bytes : {message, seal_artifact(message).value()}) {
    const Solution back = both_ways(bytes, solution).value();
    // a: 40 + 11·a_b0 + 5·shared; b: 20 + 3·b_b0 + 1·shared; c_b0: 30 + c + 8·z. The first
    // entry of a is no longer its binaries: a_b1 stays.
    EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"a_b1", "a", "b", "c_b0"}));
    EXPECT_EQ(back.samples.at("a"), SampleColumn(ColumnKind::Integer, {56, 40, 56}));
    EXPECT_EQ(back.samples.at("b"), SampleColumn(ColumnKind::Integer, {24, 20, 24}));
    EXPECT_EQ(back.samples.at("c_b0"), SampleColumn(ColumnKind::Integer, {31, 30, 39}));
  }
  // Bytes that are no message fail alike, and so does a text that is not UTF-8.
  for (const Bytes& bad :
       {Bytes{0x0A, 0x05, 'x'}, Bytes{0x0A, 0x01, 0xFF}, Bytes{0x12, 0x02, 0x0A}}) {
    EXPECT_FALSE(both_ways(bad, solution));
  }
}

// The record's form of the mapping stops at every poll, in the reading of the lists and in the
// mapping, and gives what it gives without a hook.
TEST(IntegerToBinaryTest, ListsMappingStopsAtEveryPoll) {
  IntegerToBinaryArtifact artifact;
  Solution solution;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "x" + std::to_string(i);
    artifact.varmap.insert_or_assign(
        name, SmallOrderedStringMap<uint64_t>{{name + "_b0", 1}, {name + "_b1", 2}});
    artifact.offsetmap.insert_or_assign(name, i % 5);
    for (const char* suffix : {"_b0", "_b1"}) {
      std::vector<double> values(8);
      for (int r = 0; r < 8; ++r) values[r] = (r + i) % 3 == 0;
      solution.add_binary_column(name + suffix, values, std::nullopt).value();
    }
  }
  solution.counts.assign(8, 1);
  const Bytes bytes = artifact.encode().value();
  const auto map = [&]() -> Result<std::string> {
    const IntegerToBinaryLists lists = OV_TRY(IntegerToBinaryLists::decode(bytes));
    auto back = IntegerToBinaryPass::backward_from_lists(lists, solution.clone());
    if (!back) return std::unexpected(std::move(back).error().into_error());
    return text_of(*back);
  };
  const std::string expected = map().value();
  const auto [got, polls] = testing::stop_at_every_poll(map);
  EXPECT_EQ(*got, expected);
  EXPECT_GE(polls, 4);
}

TEST(IntegerToBinaryTest, ArtifactBytes) {
  IntegerToBinaryArtifact artifact;
  artifact.varmap["y"] = {{"y_b0", 1}, {"y_b1", 300}};
  artifact.varmap[""] = {};
  artifact.offsetmap["y"] = -3;
  artifact.offsetmap[""] = 0;
  const Bytes message = testing::opened(artifact.encode().value());
  const std::string expected(
      "\x0A\x01y\x0A\x00"                                      // varmap_keys
      "\x12\x11\x0A\x04y_b0\x0A\x04y_b1\x12\x03\x01\xAC\x02"   // SerVarMapEntry, packed weights
      "\x12\x00"                                               // the empty entry
      "\x1A\x03\x0A\x01y\x1A\x00"                              // offsetmap_keys as nested messages
      "\x22\x0B\xFD\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00",  // offsetmap_vals packed
      46);
  EXPECT_EQ(std::string(message.begin(), message.end()), expected);
  // Weights one by one instead of packed read the same.
  const Bytes unpacked = encode_message([](auto& out) {
    out.string_present(1, "x");
    out.message(2, [](auto& e) {
      e.string_present(1, "x_b0");
      e.string_present(1, "x_b1");
      e.varint_present(2, 1);
      e.varint_present(2, 2);
      e.varint_present(2, 9);
    });
    out.message(3, [](auto& k) { k.string(1, "x"); });
    out.varint_present(4, 7);
  });
  const IntegerToBinaryArtifact decoded =
      IntegerToBinaryArtifact::decode(seal_artifact(unpacked).value()).value();
  EXPECT_EQ(decoded.varmap.at("x").size(), 2u);
  EXPECT_EQ(decoded.varmap.at("x").at("x_b1"), 2u);
  EXPECT_EQ(decoded.offsetmap.at("x"), 7);
}

// Stopped at any poll, the model is whole: every variable its expressions use is in the
// environment (the integers replaced so far stay there, unused).
TEST(IntegerToBinaryTest, InterruptedBetweenVariables) {
  for (const int polls : {1, 2, 5, 12}) {
    testing::ModelFixture f;
    auto objective = f.expr();
    for (int i = 0; i < 5000; ++i) objective.lin(f.integer("x" + std::to_string(i), 0, 3), 1);
    f.model.objective = objective;
    {
      testing::InterruptAfter stop(polls);
      auto applied = IntegerToBinaryPass::apply(f.model);
      ASSERT_FALSE(applied) << polls;
      EXPECT_EQ(std::move(applied).error().into_error().kind(), ErrorKind::Interrupted);
    }
    EXPECT_TRUE(check_variables_exist(f.model)) << polls;
  }
}

// The message is written a few thousand entries at a time: the pieces join to the one message
// written at once, and a stop between two of them returns the interruption.
TEST(IntegerToBinaryTest, ArtifactWrittenInPieces) {
  IntegerToBinaryArtifact artifact;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "x" + std::to_string(i);
    artifact.varmap.insert_or_assign(
        name, SmallOrderedStringMap<uint64_t>{{name + "_b0", 1}, {name + "_b1", uint64_t(i)}});
    artifact.offsetmap.insert_or_assign(name, i - 5000);
  }
  const Bytes at_once = encode_message([&](auto& out) {
    for (const auto& [name, binaries] : artifact.varmap) out.string_present(1, name);
    for (const auto& [name, binaries] : artifact.varmap) {
      out.message(2, [&](auto& entry) {
        std::vector<uint64_t> weights;
        for (const auto& [binary, weight] : binaries) {
          entry.string_present(1, binary);
          weights.push_back(weight);
        }
        entry.packed_varints(2, weights);
      });
    }
    for (const auto& [name, offset] : artifact.offsetmap)
      out.message(3, [&](auto& key) { key.string(1, name); });
    std::vector<int64_t> offsets;
    for (const auto& [name, offset] : artifact.offsetmap) offsets.push_back(offset);
    out.packed_varints(4, offsets);
  });
  const Bytes whole = artifact.encode().value();
  EXPECT_EQ(testing::opened(whole), at_once);
  const auto [written, polls] = testing::stop_at_every_poll([&] { return artifact.encode(); });
  EXPECT_EQ(*written, whole);
  EXPECT_GE(polls, 8);  // between three pieces for each of the three lists
}

// The artifacts the pass makes, up to messages of several pieces of the compressor's input: the
// frame compressed in pieces is the frame of the message compressed in one call.
TEST(IntegerToBinaryTest, ArtifactFramesMatchOneCall) {
  for (const int count : {300, 20000, 100000}) {
    testing::ModelFixture f;
    auto objective = f.expr();
    for (int i = 0; i < count; ++i)
      objective.lin(f.integer("x" + std::to_string(i), i % 3 - 1, 10 + i % 5), 1 + i % 7);
    f.model.objective = objective;
    const IntegerToBinaryArtifact artifact = IntegerToBinaryPass::apply(f.model).value();
    const Bytes sealed = artifact.encode().value();
    const Bytes message = testing::opened(sealed);
    if (count == 100000) {
      EXPECT_GT(message.size(), size_t{3} << 20);
    }
    EXPECT_EQ(sealed, write_artifact_versioned(*write_compressed(message, true, 3))) << count;
  }
}

}  // namespace
}  // namespace ov
