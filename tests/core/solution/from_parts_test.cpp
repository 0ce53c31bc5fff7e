// Tests of the general solution constructor: assembly, the order of its refusals, and the
// refusals that keep one entry per sample.
#include "core/solution/from_parts.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::add_var;
using testing::dict;
using testing::failure_text;

// The environment holds binary x and real y. Tests that need a wider environment deep-copy it so
// this one stays unchanged.
struct FromPartsTest : ::testing::Test {
  EnvHandle env = Environment::create();
  void SetUp() override {
    (void)add_var(env, "x", Vtype::Binary);
    (void)add_var(env, "y", Vtype::Real);
  }
  // The two dicts list their keys in different orders, so only the names decide where the columns
  // go.
  SolutionParts two_samples() {
    SolutionParts p;
    p.samples.push_back(dict({{"y", 0.5}, {"x", 1.0}}));
    p.samples.push_back(dict({{"x", 0.0}, {"y", 1.5}}));
    p.env = env;
    return p;
  }
  std::string refusal(SolutionParts p) {
    const BuildResult<Solution> r = solution_from_parts(std::move(p));
    return r ? "built" : failure_text(r.error());
  }
};

// Per-sample constraint maps are turned into one flag list per constraint name: c gets {1, 0}. The
// variable bounds pass through unchanged, and obj_values stays empty when none are given.
TEST_F(FromPartsTest, BuildsInEnvironmentOrder) {
  SolutionParts p = two_samples();
  p.raw_energies = std::vector<double>{1.0, 2.0};
  p.feasible = FlagList{1, 0};
  p.constraints = {{{"c", true}}, {{"c", false}}};
  p.variables_bounds = {{"x", FlagList{1, 1}}};
  p.sense = Sense::Max;
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.samples.at("x").kind(), ColumnKind::Binary);
  EXPECT_EQ(s.samples.at("y"), SampleColumn(ColumnKind::Real, {0.5, 1.5}));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(s.constraints.at("c"), (FlagList{1, 0}));
  EXPECT_EQ(s.variable_bounds.at("x"), (FlagList{1, 1}));
  EXPECT_EQ(s.sense, Sense::Max);
  EXPECT_FALSE(s.obj_values.has_value());
}

// Without samples, neither the counts length nor the vtypes length is checked, and the counts come
// out empty.
TEST_F(FromPartsTest, NoSamplesLooksAtNothing) {
  SolutionParts p;
  p.counts = std::vector<uint64_t>{1, 2};
  p.vtypes = std::vector<Vtype>{Vtype::Real};
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_TRUE(s.samples.empty());
  EXPECT_TRUE(s.counts.empty());
}

// The two identical samples merge: their counts add up to 5 and the first sample's objective
// value, 7.0, is kept.
TEST_F(FromPartsTest, MergesIdenticalSamples) {
  SolutionParts p = two_samples();
  p.samples[1] = dict({{"x", 1.0}, {"y", 0.5}});
  p.counts = std::vector<uint64_t>{2, 3};
  p.obj_values = std::vector<double>{7.0, 8.0};
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_EQ(s.counts, std::vector<uint64_t>{5});
  EXPECT_EQ(*s.obj_values, std::vector<double>{7.0});
}

// Without an environment, the first sample's keys are paired in order with vtypes. A binary value
// this close to 1 is stored as 1.0.
TEST_F(FromPartsTest, WithoutEnvironmentTheFirstKeysAndTypesDecide) {
  SolutionParts p;
  p.samples.push_back(dict({{"b", 0.9999999}, {"r", 0.5}}));
  p.vtypes = std::vector<Vtype>{Vtype::Binary, Vtype::Real};
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"b", "r"}));
  EXPECT_EQ(s.samples.at("b")[0], 1.0);

  SolutionParts untyped;
  untyped.samples.push_back(dict({{"b", 1.0}}));
  // With neither an environment nor vtypes there is nothing to type the keys with, so the build is
  // refused.
  EXPECT_EQ(refusal(std::move(untyped)), "no active environment");
}

// vtypes are paired with variables in environment order (x, y), not with the sample's keys. z has
// no entry and keeps its environment type, which is why the Real override lets x hold 2.5.
TEST_F(FromPartsTest, TypesPairWithTheEnvironmentOrderAndFallBackToIt) {
  const EnvHandle wide = Environment::deep_copy(env);
  (void)add_var(wide, "z", Vtype::Integer);
  SolutionParts p;
  p.samples.push_back(dict({{"x", 2.5}, {"z", 3.0}}));
  p.env = wide;
  // x pairs with Real, y with Binary; z lies beyond the pairing and keeps its own type.
  p.vtypes = std::vector<Vtype>{Vtype::Real, Vtype::Binary};
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "z"})) << "y is named by no sample";
  EXPECT_EQ(s.samples.at("x").kind(), ColumnKind::Real);
  EXPECT_EQ(s.samples.at("z").kind(), ColumnKind::Integer);
}

// Each case changes a fresh copy of two_samples. Where a case breaks two rules, the reported
// refusal shows which check runs first: vtypes before counts, counts before energies, and a bad
// value before the empty constraints list.
TEST_F(FromPartsTest, RefusalsInOrder) {
  struct Case {
    std::function<void(SolutionParts&)> change;
    const char* text;
  };
  const Case cases[] = {
      {[](SolutionParts& p) {
         p.vtypes = std::vector<Vtype>{Vtype::Real};
         p.counts = std::vector<uint64_t>{1};
       },
       "ValueError: The number of variables does not match the number of variable types."},
      {[](SolutionParts& p) {
         p.counts = std::vector<uint64_t>{1};
         p.raw_energies = std::vector<double>{};
       },
       "ValueError: counts length does not match number of samples."},
      {[](SolutionParts& p) { p.raw_energies = std::vector<double>{1}; },
       "ValueError: energies length does not match number of samples."},
      {[](SolutionParts& p) {
         p.obj_values = std::vector<double>{1, 2, 3};
       },
       "ValueError: obj_values length does not match number of samples."},
      {[](SolutionParts& p) {
         // The second sample has three variables against the first sample's two.
         p.samples[1] = dict({{"x", 0.0}, {"y", 1.0}, {"z", 1.0}});
       },
       "ValueError: samples have different lengths."},
      {[](SolutionParts& p) {
         p.samples[1] = dict({{"x", 0.0}, {"w", 1.0}});
       },
       "variable does not exist: w"},
      {[](SolutionParts& p) {
         // constraints.emplace() adds an empty list, which would fail the length check. The
         // invalid binary value 0.5 is reported instead.
         p.samples[1] = dict({{"x", 0.5}, {"y", 1.0}});
         p.constraints.emplace();
       },
       "sample contains incompatible variable assignments"},
      {[](SolutionParts& p) { p.tol = 1.0; }, "invalid tolerance: tol must be in [0.0, 1.0)."},
      {[](SolutionParts& p) { p.constraints.emplace(1); },
       "ValueError: constraints length does not match number of samples."},
      {[](SolutionParts& p) {
         // The index in the message is the position in variables_bounds, so y, the second entry
         // with only one flag, is index 1.
         p.variables_bounds = {{"x", FlagList{1, 1}}, {"y", FlagList{1}}};
       },
       "ValueError: variables_bounds at index '1' length does not match number of samples."},
      // Lists that would not hold one entry per sample.
      {[](SolutionParts& p) {
         p.feasible = FlagList{1, 1, 1};
       },
       "ValueError: feasible length does not match number of samples."},
      {[](SolutionParts& p) {
         // c appears only in sample 0 and d only in sample 1, so neither constraint has an entry
         // for every sample.
         p.constraints = {{{"c", true}}, {{"d", true}}};
       },
       "ValueError: constraint 'c' is not given for every sample."},
  };
  for (const Case& c : cases) {
    SolutionParts p = two_samples();
    c.change(p);
    EXPECT_EQ(refusal(std::move(p)), c.text);
  }
}

TEST_F(FromPartsTest, SamplesMustGiveEachVariableOnce) {
  const VarRef x = Environment::get(env, "x").value();
  // One key is a VarRef and the other a string, but both name x, so sample 1 gives x twice.
  SolutionParts twice = two_samples();
  SampleDict both;
  ASSERT_TRUE(both.insert(SampleKey(x), 1.0));
  ASSERT_TRUE(both.insert(SampleKey(std::string("x")), 1.0));
  twice.samples[1] = std::move(both);
  EXPECT_EQ(refusal(std::move(twice)), "ValueError: sample at index '1' gives variable 'x' twice.");

  // Both samples have one variable, but different ones. With an environment this is refused
  // because x is missing from a sample, not because of unequal lengths.
  SolutionParts apart;
  apart.samples.push_back(dict({{"x", 1.0}}));
  apart.samples.push_back(dict({{"y", 1.0}}));
  apart.env = env;
  EXPECT_EQ(refusal(std::move(apart)), "ValueError: variable 'x' is not given in every sample.");
}

// The twin's value produces no column and no refusal, so only x and y remain.
TEST_F(FromPartsTest, InvertedBinaryValuesAreDropped) {
  const VarRef nx = Environment::get(env, "x").value().invert().value();
  SolutionParts p;
  p.samples.push_back(dict({{"x", 1.0}, {"y", 0.5}}));
  ASSERT_TRUE(p.samples[0].insert(SampleKey(nx), 0.0));
  p.env = env;
  const Solution s = *solution_from_parts(std::move(p));
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace ov
