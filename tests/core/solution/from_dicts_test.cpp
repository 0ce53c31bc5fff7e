// Tests of solutions from sample dictionaries, with the context's environment, sense and model.
#include "core/solution/from_dicts.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::add_var;
using testing::dict;
using testing::failure_text;

// Every test starts from binary x, real y and integer z, created in that order, with a minimising
// context.
struct FromDictsTest : ::testing::Test {
  EnvHandle env = make_env();
  BuildContext context{env, Sense::Min, std::nullopt, std::nullopt, std::nullopt};
  static EnvHandle make_env() {
    EnvHandle env = Environment::create();
    (void)add_var(env, "x", Vtype::Binary);
    (void)add_var(env, "y", Vtype::Real);
    (void)add_var(env, "z", Vtype::Integer);
    return env;
  }
  // Returns "built" or the refusal text, so each check is a single string comparison.
  std::string refusal(std::vector<SampleDict> data,
                      std::optional<std::vector<uint64_t>> counts = {},
                      std::optional<std::vector<double>> energies = {}) {
    const BuildResult<Solution> r = solution_from_dicts(context, data, counts, energies);
    return r ? "built" : failure_text(r.error());
  }
};

// The columns come from the first dict's keys laid out in environment order, so {z, x} gives x
// then z. Each sample gets a count of 1 by default, and raw_energies stays empty when no energies
// are given.
TEST_F(FromDictsTest, ColumnsForTheFirstDictInEnvironmentOrder) {
  const std::vector<SampleDict> data = {dict({{"z", 1}, {"x", 0}}), dict({{"x", 1}, {"z", 0}})};
  const Solution s = *solution_from_dicts(context, data, std::nullopt, std::nullopt);
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(s.counts, (std::vector<uint64_t>{1, 1}));
  EXPECT_FALSE(s.raw_energies.has_value());

  const std::vector<SampleDict> same = {dict({{"x", 1}}), dict({{"x", 1}})};
  // The two identical samples merge into one: the counts add up (2+3=5) and only the first
  // sample's energy, 4.0, is kept.
  const Solution merged = *solution_from_dicts(context, same, std::vector<uint64_t>{2, 3},
                                               std::vector<double>{4.0, 5.0});
  EXPECT_EQ(merged.counts, std::vector<uint64_t>{5});
  EXPECT_EQ(*merged.raw_energies, std::vector<double>{4.0});

  // Empty dicts give no columns, yet each one keeps its own count of 1 instead of merging.
  const std::vector<SampleDict> empties(3);
  const Solution bare = *solution_from_dicts(context, empties, std::nullopt, std::nullopt);
  EXPECT_TRUE(bare.samples.empty());
  EXPECT_EQ(bare.counts, (std::vector<uint64_t>{1, 1, 1}));
}

TEST_F(FromDictsTest, Refusals) {
  // The first dict fixes the number of variables, so a later sample with three of them is refused
  // as too long.
  EXPECT_EQ(refusal({dict({{"x", 1}, {"y", 2}}), dict({{"x", 1}, {"y", 2}, {"z", 3}})}),
            "sample incorrect length: expected 2, is 3");
  // Both samples have the same length but different keys, so the second sample's y is reported as
  // unexpected.
  EXPECT_EQ(refusal({dict({{"x", 1}}), dict({{"y", 2}})}),
            "sample contains unexpected variable: y");
  EXPECT_EQ(refusal({dict({{"w", 1}})}), "sample contains unexpected variable: w");
  EXPECT_EQ(refusal({dict({{"x", 0.5}})}), "sample contains incompatible variable assignments");
  EXPECT_EQ(refusal({dict({{"x", 1}})}, std::vector<uint64_t>{1, 1}),
            "ValueError: counts length does not match number of samples.");
  // An empty energies list is a length mismatch, not the same as passing no energies.
  EXPECT_EQ(refusal({dict({{"x", 1}})}, std::nullopt, std::vector<double>{}),
            "ValueError: energies length does not match number of samples.");

  const VarRef x = Environment::get(env, "x").value();
  const VarRef nx = x.invert().value();
  SampleDict twin;
  ASSERT_TRUE(twin.insert(SampleKey(nx), 1.0));
  // When the twin appears in the first sample, the refusal explains that ~x follows from x. In a
  // later sample, the next check only names ~x as unexpected.
  EXPECT_EQ(refusal({twin}),
            "sample contains unexpected variable: cannot set values for inverted binary variables "
            "directly. Value is determined based on it's counterpart 'x'");
  EXPECT_EQ(refusal({dict({{"x", 1}}), twin}), "sample contains unexpected variable: ~x");

  SampleDict both = dict({{"x", 1}});
  // The string key "x" and the VarRef key for x are separate map entries but name the same
  // variable, so sample 1 is refused for giving it twice.
  ASSERT_TRUE(both.insert(SampleKey(x), 1.0));
  EXPECT_EQ(refusal({dict({{"x", 1}, {"y", 1}}), both}),
            "ValueError: sample at index '1' gives variable 'x' twice.");
}

TEST_F(FromDictsTest, OneDictAndEmptyData) {
  // A single dict becomes one sample with a default count of 1, and its one energy is wrapped into
  // a one-element list.
  const Solution one = *solution_from_dict(context, dict({{"x", 1}}), std::nullopt, 2.5);
  EXPECT_EQ(one.counts, std::vector<uint64_t>{1});
  EXPECT_EQ(*one.raw_energies, std::vector<double>{2.5});
  EXPECT_EQ(solution_from_dict(context, dict({{"x", 1}}), 7, std::nullopt)->counts,
            std::vector<uint64_t>{7});
  // An empty dict is still one sample with count 1, but it has no columns.
  const Solution none = *solution_from_dict(context, SampleDict{}, std::nullopt, std::nullopt);
  EXPECT_EQ(none.counts, std::vector<uint64_t>{1});
  EXPECT_TRUE(none.samples.empty());

  context.timing = Timing::from_total(1.5);
  context.sense = Sense::Max;
  // With no samples, the one-element counts list is neither refused nor kept. Sense and timing are
  // copied from the context.
  const Solution empty = *solution_from_dicts(context, {}, std::vector<uint64_t>{1}, std::nullopt);
  EXPECT_TRUE(empty.counts.empty());
  EXPECT_EQ(empty.sense, Sense::Max);
  EXPECT_EQ(empty.timing->total, 1.5);
}

}  // namespace
}  // namespace ov
