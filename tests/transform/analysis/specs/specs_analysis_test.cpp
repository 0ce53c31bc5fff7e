// The specs analysis's declarations (its result is checked with check-specs).
#include "transform/analysis/specs/specs_analysis.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(SpecsAnalysisTest, Declarations) {
  const SpecsAnalysis specs;
  EXPECT_EQ(specs.name(), "specs");
  EXPECT_EQ(specs.provides(), "orvela::specs");
  EXPECT_TRUE(specs.required().empty());
  EXPECT_EQ(specs.describe(), "🔎 specs");
}

}  // namespace
}  // namespace ov
