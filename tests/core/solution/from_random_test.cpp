// Tests of random solutions: seeded draws bit for bit (expected values from an independent
// implementation of the generator and the sampling rules), bound checks and merging.
#include "core/solution/from_random.hpp"

#include <gtest/gtest.h>

#include "../../base/interrupt_scope.hpp"
#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::failure_text;

// Builds a bounds object only when at least one side is given; otherwise the variable is added
// without bounds.
VarRef add(const EnvHandle& env, std::string_view name, Vtype vtype, LazySide lower = std::nullopt,
           LazySide upper = std::nullopt) {
  std::optional<LazyBounds> bounds;
  if (lower || upper) bounds = LazyBounds{lower, upper};
  return Environment::add_variable(env, name, vtype, bounds).value();
}

BuildContext context_of(const EnvHandle& env) {
  return BuildContext{env, Sense::Min, std::nullopt, std::nullopt, std::nullopt};
}

// The twin of b gets no column, and the six columns follow environment order. With four distinct
// samples none merge, so each count is 1.
TEST(FromRandomTest, SeededDrawsBitForBit) {
  const EnvHandle env = Environment::create();
  const VarRef b = add(env, "b", Vtype::Binary);
  (void)b.invert().value();  // a twin: drawn for nothing, no column
  add(env, "s", Vtype::Spin);
  add(env, "i", Vtype::Integer, Bound::finite(3), Bound::finite(7));
  add(env, "d", Vtype::Integer);
  add(env, "r", Vtype::Real, Bound::finite(-1.5), Bound::finite(2.0));
  add(env, "u", Vtype::Integer, Bound::unbounded(), Bound::unbounded());
  const Solution s = *solution_from_random(context_of(env), 4, 42);
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"b", "s", "i", "d", "r", "u"}));
  const auto column = [&](const char* name) {
    const auto v = s.samples.at(name).values();
    return std::vector<double>(v.begin(), v.end());
  };
  EXPECT_EQ(column("b"), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(column("s"), (std::vector<double>{1, 1, 1, -1}));
  EXPECT_EQ(column("i"), (std::vector<double>{3, 5, 6, 7}));
  // d was added without bounds and lands only on non-negative values in these draws. u has both
  // sides unbounded and lands on both signs.
  EXPECT_EQ(column("d"), (std::vector<double>{1.210834035376276e+18, 2.999529456304872e+16,
                                              8.597521346403359e+18, 4.668403876060682e+18}));
  EXPECT_EQ(column("r"), (std::vector<double>{-0.13272753787861413, -1.0069200203322695,
                                              0.33063696390194264, -0.7345304355574154}));
  EXPECT_EQ(column("u"), (std::vector<double>{2.322998544694763e+17, -8.868295609358036e+18,
                                              9.273858074425649e+17, -6.5218370164163e+18}));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>(4, 1)));
  // Timing is filled in, including its start, even though the context gave none.
  ASSERT_TRUE(s.timing.has_value());
  EXPECT_TRUE(s.timing->start.has_value());

  // The same seed reproduces every column exactly.
  EXPECT_EQ(solution_from_random(context_of(env), 4, 42)->samples, s.samples);
}

TEST(FromRandomTest, BoundChecksAndFixedValues) {
  struct Case {
    Vtype vtype;
    LazySide lower, upper;
    const char* text;
  };
  // These cases are refused during setup, before any draw: a Real needs finite bounds, and an
  // Integer side beyond 1e19 counts as unexpected.
  const Case cases[] = {
      {Vtype::Real, std::nullopt, std::nullopt,
       "random sampling failed due to: Non-finite range in uniform distribution"},
      {Vtype::Integer, Bound::finite(0), Bound::finite(1e19),
       "random sampling failed due to: unexpected bounds."},
      {Vtype::Integer, Bound::finite(-1e19), Bound::finite(0),
       "random sampling failed due to: unexpected bounds."},
  };
  for (const Case& c : cases) {
    const EnvHandle env = Environment::create();
    add(env, "v", c.vtype, c.lower, c.upper);
    const BuildResult<Solution> r = solution_from_random(context_of(env), 0, 1);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(failure_text(r.error()), c.text) << "checked even without samples";
  }

  // Fixed ranges: every sample is the bound, and each integer still takes a 64-bit draw.
  const EnvHandle env = Environment::create();
  add(env, "k", Vtype::Integer, Bound::finite(3), Bound::finite(3));
  add(env, "f", Vtype::Real, Bound::finite(2.5), Bound::finite(2.5));
  // All five samples equal the fixed bounds, so they merge into one sample with count 5.
  const Solution s = *solution_from_random(context_of(env), 5, 7);
  EXPECT_EQ(s.num_samples(), 1u);
  EXPECT_EQ(s.samples.at("k")[0], 3.0);
  EXPECT_EQ(s.samples.at("f")[0], 2.5);
  EXPECT_EQ(s.counts, std::vector<uint64_t>{5});

  // Both generators start from the same key. One draws three fixed-range integers and the other
  // skips three 64-bit words. If their next words match, each fixed draw used exactly one 64-bit
  // word.
  ChaCha12 drawn(pcg32_key(7));
  ChaCha12 skipped(pcg32_key(7));
  std::vector<double> out;
  ASSERT_TRUE(draw_integer(drawn, 3, Bounds{Bound::finite(3), Bound::finite(3)}, out));
  for (int i = 0; i < 3; ++i) (void)skipped.next_u64();
  EXPECT_EQ(drawn.next_u32(), skipped.next_u32());
}

TEST(FromRandomTest, ReversedRangesAndMerging) {
  ChaCha12 rng(pcg32_key(1));
  std::vector<double> out;
  // Both the integer and real draws refuse a low bound above the high bound.
  EXPECT_EQ(
      draw_integer(rng, 1, Bounds{Bound::finite(3.0), Bound::finite(2.5)}, out).error().display(),
      "random sampling failed due to: low > high (or equal if exclusive) in uniform distribution");
  EXPECT_EQ(
      draw_real(rng, 1, Bounds{Bound::finite(1.0), Bound::finite(0.5)}, out).error().display(),
      "random sampling failed due to: low > high (or equal if exclusive) in uniform distribution");
  // Bounds truncate towards zero: [2.9, 2.1] is the integer range [2, 2].
  ASSERT_TRUE(draw_integer(rng, 2, Bounds{Bound::finite(2.9), Bound::finite(2.1)}, out));
  EXPECT_EQ(out, (std::vector<double>{2, 2}));

  // Two binaries allow only four distinct samples, so 100 draws merge into at most four rows whose
  // counts still add up to 100.
  const EnvHandle env = Environment::create();
  add(env, "x", Vtype::Binary);
  add(env, "y", Vtype::Binary);
  const Solution s = *solution_from_random(context_of(env), 100, 3);
  EXPECT_LE(s.num_samples(), 4u);
  uint64_t total = 0;
  for (const uint64_t c : s.counts) total += c;
  EXPECT_EQ(total, 100u);
  // With zero samples, both variables still get a column.
  EXPECT_EQ(solution_from_random(context_of(env), 0, 3)->samples.size(), 2u);
}

TEST(FromRandomTest, InterruptedDrawStops) {
  const EnvHandle env = Environment::create();
  for (int i = 0; i < 4; ++i) add(env, "x" + std::to_string(i), Vtype::Binary);
  // Each variable's column weighs its samples: a long draw asks the hook early.
  testing::InterruptAfter stop(1);
  auto drawn = solution_from_random(context_of(env), 10000, 1);
  ASSERT_FALSE(drawn);
  // The failure is an Error of kind Interrupted, not a partial solution.
  EXPECT_EQ(std::get<Error>(drawn.error()).kind(), ErrorKind::Interrupted);
}

}  // namespace
}  // namespace ov
