// The pass context: typed lookup, replacement, snapshots and invalidation.
#include "transpiler/pass_context.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(PassContextTest, InsertReplacesAndSnapshotsShareResults) {
  PassContext context;
  context.insert_value<double>("orvela::max-bias", 1.0);
  const PassContext before = context.snapshot();
  context.insert_value<double>("orvela::max-bias", 2.0);
  EXPECT_EQ(*context.get<double>("orvela::max-bias", "reader").value(), 2.0);
  EXPECT_EQ(*before.get<double>("orvela::max-bias", "reader").value(), 1.0);

  // A snapshot shares the stored value itself, and later inserts do not reach the other copy.
  auto shared = std::make_shared<const std::string>("result");
  context.insert<std::string>("k", shared);
  PassContext copy = context.snapshot();
  EXPECT_EQ(copy.find<std::string>("k").get(), shared.get());
  copy.insert_value<int>("only-in-copy", 1);
  EXPECT_FALSE(context.contains("only-in-copy"));
}

// An absent result is missing; a present one of another kind is no missing one: the reader
// refuses it in its own name, naming the id.
TEST(PassContextTest, AbsentAndMistypedResultsAreTold) {
  PassContext context;
  context.insert_value<double>("orvela::max-bias", 3.0);
  auto absent = context.get<int>("orvela::specs", "reader");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().display(), "missing analysis pass 'orvela::specs'");
  auto mistyped = context.get<int>("orvela::max-bias", "reader");
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(std::move(mistyped).error().into_error().display(),
            "transformation error: transformation 'reader' failed: the analysis result "
            "'orvela::max-bias' is of another kind than its analysis stores: a pass other than "
            "that analysis stored its own result under that id");
  EXPECT_EQ(context.find<float>("orvela::max-bias"), nullptr);
}

TEST(PassContextTest, InvalidateSkipsAbsentIds) {
  PassContext context;
  context.insert_value("a", AnalysisMarker{});
  context.insert_value("b", AnalysisMarker{});
  const std::vector<std::string> none;
  context.invalidate(none);
  const std::vector<std::string> ids{"x", "a", "a"};
  context.invalidate(ids);
  EXPECT_FALSE(context.contains("a"));
  EXPECT_TRUE(context.contains("b"));
  EXPECT_EQ(context.size(), 1u);
}

}  // namespace
}  // namespace ov
