// Tests of a constructor's context: exclusive arguments, the working environment and sense,
// and the finish with a model.
#include "core/solution/build_context.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::failure_text;

TEST(BuildContextTest, ExclusivityThenEnvironmentThenSense) {
  const EnvHandle env = Environment::create();
  const EnvHandle active = Environment::create();
  const ModelHandle model = ModelHandle::make(Model::create(std::nullopt, Sense::Max, env));
  // Env, model and sense are all given here, yet the env/model message comes out, so that
  // exclusivity is checked before the sense one.
  EXPECT_EQ(failure_text(resolve_context(env, model, Sense::Min, {}, {}, active).error()),
            "ValueError: either `env` or `model` has to be `None`");
  EXPECT_EQ(failure_text(resolve_context({}, model, Sense::Min, {}, {}, active).error()),
            "ValueError: either `sense` or `model` has to be `None`");
  // With no env, model or active environment, the failure is neither a core error nor a value
  // fault, so failure_text gives its fallback text.
  EXPECT_EQ(failure_text(resolve_context({}, {}, {}, {}, {}, {}).error()), "no active environment");

  // A model alone supplies the environment and sense, and the tolerance argument is kept as given.
  const BuildContext from_model = *resolve_context({}, model, {}, {}, 0.5, active);
  EXPECT_TRUE(from_model.env.same(env));
  EXPECT_EQ(from_model.sense, Sense::Max);
  EXPECT_EQ(from_model.tol, 0.5);
  const BuildContext given =
      *resolve_context(env, {}, Sense::Max, Timing::from_total(2.0), {}, active);
  EXPECT_TRUE(given.env.same(env));
  EXPECT_EQ(start_solution(given).timing->total, 2.0);
  // With nothing given, the active environment is taken and the sense falls back to Min.
  const BuildContext fallback = *resolve_context({}, {}, {}, {}, {}, active);
  EXPECT_TRUE(fallback.env.same(active));
  EXPECT_EQ(fallback.sense, Sense::Min);
}

TEST(BuildContextTest, FinishMergesThenEvaluates) {
  const EnvHandle env = Environment::create();
  const uint32_t x = Environment::add_variable(env, "x", Vtype::Binary, std::nullopt)->idx();
  Model m = Model::create(std::nullopt, Sense::Min, env);
  m.objective.linear.add_term(x, 3.0);
  BuildContext context = *resolve_context({}, ModelHandle::make(std::move(m)), {}, {}, {}, {});
  Solution s = start_solution(context);
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{1, 1}, {}));
  // Both samples set x to 1, so finishing merges them into one row whose count is 1 + 2 = 3, and
  // its objective is 3.0 · 1.
  s.counts = {1, 2};
  const Solution done = *finish_solution(s, context);
  EXPECT_EQ(done.counts, std::vector<uint64_t>{3});
  EXPECT_EQ(*done.obj_values, std::vector<double>{3.0});
  // A tolerance of 1.0 lies outside [0.0, 1.0), so the same solution now fails to finish.
  context.tol = 1.0;
  EXPECT_EQ(finish_solution(s, context).error().display(),
            "invalid tolerance: tol must be in [0.0, 1.0).");
}

}  // namespace
}  // namespace ov
