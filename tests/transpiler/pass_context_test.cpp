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
  EXPECT_EQ(*context.get<double>("orvela::max-bias").value(), 2.0);
  EXPECT_EQ(*before.get<double>("orvela::max-bias").value(), 1.0);

  // A snapshot shares the stored value itself, and later inserts do not reach the other copy.
  auto shared = std::make_shared<const std::string>("result");
  context.insert<std::string>("k", shared);
  PassContext copy = context.snapshot();
  EXPECT_EQ(copy.find<std::string>("k").get(), shared.get());
  copy.insert_value<int>("only-in-copy", 1);
  EXPECT_FALSE(context.contains("only-in-copy"));
}

TEST(PassContextTest, MistypedResultIsMissing) {
  PassContext context;
  context.insert_value<double>("orvela::max-bias", 3.0);
  for (const auto& id : {"orvela::max-bias", "orvela::specs"}) {
    auto result = context.get<int>(id);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), std::string("missing analysis pass '") + id + "'");
  }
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
