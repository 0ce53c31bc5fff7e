// Tests of the walks over a model under the interrupt hook: comparisons, copies, checks,
// queries and a substitution stop at every poll with `Interrupted`, leave the model unchanged,
// and once let through give what they give without a hook; small models never ask.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../large_inputs.hpp"
#include "core/model/content_equality.hpp"
#include "core/model/variables_exist.hpp"

namespace ov {
namespace {

// A named walk whose result is turned into a string, so every walk can be compared with its
// uninterrupted run.
struct Operation {
  const char* name;
  std::function<Result<std::string>()> run;
};

std::string text(bool b) { return b ? "true" : "false"; }

std::vector<Operation> operations(const Model& m, const Model& copy) {
  // The lambdas hold m and copy by reference, so the returned list must not outlive them.
  return {
      {"models_equal_in_content",
       [&]() -> Result<std::string> { return text(OV_TRY(models_equal_in_content(m, copy))); }},
      {"collections_equal",
       [&]() -> Result<std::string> {
         return text(OV_TRY(collections_equal(m.constraints, m.constraints)));
       }},
      {"environments equal in content",
       [&]() -> Result<std::string> {
         InterruptPoll poll;
         return text(OV_TRY(Environment::equal_contents(m.environment, copy.environment, poll)));
       }},
      {"check_variables_exist",
       [&]() -> Result<std::string> {
         OV_TRY(check_variables_exist(m));
         return "ok";
       }},
      {"specs",
       [&]() -> Result<std::string> {
         // An absent max_num_variables prints as 0.
         return std::to_string(OV_TRY(m.specs()).max_num_variables.value_or(0));
       }},
      {"variables",
       [&]() -> Result<std::string> { return std::to_string(OV_TRY(m.variables()).size()); }},
      {"deep_clone",
       [&]() -> Result<std::string> {
         InterruptPoll poll;
         const Model clone = OV_TRY(m.deep_clone(poll));
         // Three flags: environments equal under ==, equal ids, and models equal in content. The
         // first test below expects false, false, true.
         return text(*clone.environment.read() == *m.environment.read()) +
                text(clone.environment.read()->id() == m.environment.read()->id()) +
                text(OV_TRY(models_equal_in_content(clone, m)));
       }},
  };
}

TEST(ModelInterruptTest, WalksStopAtEveryPollAndLeaveTheModel) {
  const Model m = testing::large_model(20000, 6000);
  const Model copy = m.deep_clone();
  const size_t variables = m.environment.read()->size();
  for (const Operation& op : operations(m, copy)) {
    SCOPED_TRACE(op.name);
    // The run without any hook gives the reference result and must succeed.
    const std::string expected = op.run().value();
    // The check runs at each stop and confirms the model kept its variable and constraint counts.
    const auto [got, polls] = testing::stop_at_every_poll(op.run, [&] {
      EXPECT_EQ(m.environment.read()->size(), variables);
      EXPECT_EQ(m.constraints.size(), 6000u);
    });
    EXPECT_EQ(*got, expected);
    // A zero count would mean the walk was never interrupted, so the comparison would prove
    // nothing.
    EXPECT_GT(polls, 0);
  }
  // The copy holds what the model holds, on an environment of its own.
  EXPECT_EQ(operations(m, copy).back().run().value(), "falsefalsetrue");
}

// A substitution whose target leaves stops at every poll with the model and its environment as
// they were, and once let through gives what a run without the hook gives.
TEST(ModelInterruptTest, SubstituteStopsAtEveryPollAndLeavesTheModel) {
  Model m = testing::large_model(20000, 6000);
  const auto replacement = [](const EnvHandle& env) {
    Expression e(env, 1.0);
    e.linear.add_term(1, 2.0);
    return e;
  };
  Model expected = m.deep_clone();
  // The expected model gets the same substitution, variable 0 replaced by 1 + 2 times variable 1,
  // run on a clone.
  ASSERT_TRUE(
      expected.substitute(VarRef(expected.environment, 0), replacement(expected.environment)));
  const std::string objective = m.objective.fmt_debug();
  const std::string constraints = m.constraints.fmt_debug();
  // Snapshots taken before the runs, compared at every stop.
  const Environment environment = *m.environment.read();
  const VarRef target(m.environment, 0);
  const auto [done, polls] = testing::stop_at_every_poll(
      [&]() -> Result<bool> {
        OV_TRY(m.substitute(target, replacement(m.environment)));
        return true;
      },
      [&] {
        EXPECT_EQ(m.objective.fmt_debug(), objective);
        EXPECT_EQ(m.constraints.fmt_debug(), constraints);
        EXPECT_TRUE(*m.environment.read() == environment);
      });
  EXPECT_GT(polls, 5);
  EXPECT_TRUE(*models_equal_in_content(m, expected));
  EXPECT_TRUE(*collections_equal_in_content(m.constraints, expected.constraints));
  EXPECT_FALSE(target.check_exists().has_value());
  // The target left the environment: 20000 variables become 19999.
  EXPECT_EQ(m.environment.read()->size(), 19999u);
}

TEST(ModelInterruptTest, AnEnvironmentCopyIsTheCopyConstructed) {
  const Model m = testing::large_model(3000, 10);
  InterruptPoll poll;
  const EnvHandle copy = Environment::deep_copy(m.environment, poll).value();
  Environment expected = *m.environment.read();
  const Environment got = *copy.read();
  EXPECT_TRUE(got.variable_map() == expected.variable_map());
  EXPECT_EQ(got.next_idx(), expected.next_idx());
  // Same variables and next index, but the copy carries a new id.
  EXPECT_NE(got.id(), expected.id());
  // Spot checks at the first, middle and last index: each is registered in the copy, and its name
  // x<idx> maps back to it.
  for (uint32_t idx : {0u, 1500u, 2999u}) {
    EXPECT_TRUE(Environment::surely_registered(copy, idx));
    EXPECT_EQ(got.index_of("x" + std::to_string(idx)).value(), idx);
  }
}

TEST(ModelInterruptTest, SmallModelsNeverAsk) {
  const Model m = testing::large_model(30, 10);
  const Model copy = m.deep_clone();
  testing::InterruptAfter stop(1);
  for (const Operation& op : operations(m, copy)) EXPECT_TRUE(op.run()) << op.name;
  // The budget of one interrupt is still unspent, so none of the walks polled at this size.
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
