// The nesting limit of step lists: the walk, the check, runs at the limit and their records.
#include "transpiler/nesting.hpp"

#include <gtest/gtest.h>

#include "fake_passes.hpp"
#include "transpiler/if_else.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/record_message.hpp"

namespace ov {
namespace {

using namespace testing;

// `depth` pipelines, each holding the next; the innermost holds one transformation.
PassStep chain(size_t depth) {
  PassStep step = transformation("t");
  for (size_t i = 0; i < depth; ++i) step = pipeline("p" + std::to_string(i), {step});
  return step;
}

// Records along the first entries, the given one included.
size_t record_depth(const TransformationRecord& record) {
  size_t depth = 1;
  for (const TransformationRecord* r = &record;
       !r->entries.empty() && (r->entries.front().kind == PassEntryKind::Pipeline ||
                               r->entries.front().kind == PassEntryKind::ControlFlow);
       r = &r->entries.front().record) {
    ++depth;
  }
  return depth;
}

TEST(NestingTest, LevelsOfEachKindOfStep) {
  EXPECT_EQ(nested_levels({}), 0u);
  EXPECT_EQ(nested_levels(std::vector<PassStep>{transformation("t"), analysis("a", "a")}), 0u);
  EXPECT_EQ(nested_levels(std::vector<PassStep>{chain(3), chain(1)}), 3u);
  EXPECT_EQ(nested_levels(std::vector<PassStep>{pipeline("empty", {})}), 1u);
  // An if-else counts its deeper branch; a control flow of unknown plans one level.
  EXPECT_EQ(nested_levels(std::vector<PassStep>{if_else({chain(2)}, {})}), 3u);
  EXPECT_EQ(nested_levels(std::vector<PassStep>{std::make_shared<FakeControlFlow>()}), 1u);
  // Counting stops past the cap.
  EXPECT_EQ(nested_levels(std::vector<PassStep>{chain(300)}, 10), 11u);
}

TEST(NestingTest, SharedListsAreWalkedOncePerLevel) {
  // Each pipeline holds the one before twice: 2^60 places, 60 levels.
  PassStep step = transformation("t");
  for (size_t i = 0; i < 60; ++i) step = pipeline("p" + std::to_string(i), {step, step});
  EXPECT_EQ(nested_levels(std::vector<PassStep>{step}), 60u);
  EXPECT_TRUE(check_nesting(std::vector<PassStep>{step}, 2));
}

TEST(NestingTest, CheckAgainstTheLimitAtEachLevel) {
  const std::vector<PassStep> deepest{chain(kPassNestingLimit - 1)};
  EXPECT_TRUE(check_nesting(deepest, 1));
  const auto refused = check_nesting(deepest, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), TranspileError::Kind::NestingTooDeep);
  EXPECT_EQ(TranspileError(refused.error()).into_error().display(),
            "transformation error: pass steps nest deeper than 100 levels");
  EXPECT_FALSE(check_nesting(std::vector<PassStep>{chain(300)}, 1));
  EXPECT_TRUE(check_nesting({}, kPassNestingLimit));
  EXPECT_FALSE(check_nesting({}, kPassNestingLimit + 1));
}

TEST(NestingTest, DeepestRunReadsBack) {
  Model model = Model::with_new_environment(std::nullopt);
  PassContext context;
  const std::vector<PassStep> steps{chain(kPassNestingLimit - 1)};
  auto ran = PassManager::run_steps(model, steps, context);
  ASSERT_TRUE(ran);
  EXPECT_EQ(record_depth(*ran), kPassNestingLimit);
  auto decoded = decode_transformation_record_message(encode_transformation_record_message(*ran));
  ASSERT_TRUE(decoded) << decoded.error().display();
  EXPECT_EQ(*decoded, *ran);
}

TEST(NestingTest, RunsRefuseListsPastTheLimit) {
  Model model = Model::with_new_environment(std::nullopt);
  PassContext context;
  // Built without the checks the Python layer makes: the run stops at the limit, never deeper.
  auto too_deep = PassManager::run_steps(model, std::vector<PassStep>{chain(300)}, context);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().error.kind(), TranspileError::Kind::NestingTooDeep);
  EXPECT_EQ(record_depth(too_deep.error().record), kPassNestingLimit);
  EXPECT_TRUE(decode_transformation_record_message(
      encode_transformation_record_message(too_deep.error().record)));

  // A plan is checked as it is returned, before any of it runs, at the level it would run.
  auto log = std::make_shared<std::vector<std::string>>();
  auto flow = std::make_shared<FakeControlFlow>();
  flow->name_ = "flow";
  flow->body = [log](const Model&, const PassContext&) -> PassResult<ControlFlowPlan> {
    return ControlFlowPlan{"plan", {transformation("inside", {}, {}, log), chain(98)}};
  };
  auto fits = PassManager::run_steps(model, std::vector<PassStep>{flow}, context);
  EXPECT_TRUE(fits);
  log->clear();
  auto refused =
      PassManager::run_steps(model, std::vector<PassStep>{pipeline("p", {flow})}, context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error.kind(), TranspileError::Kind::NestingTooDeep);
  EXPECT_TRUE(log->empty());
}

}  // namespace
}  // namespace ov
