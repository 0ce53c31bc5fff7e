// The max-bias analysis.
#include "transform/analysis/max_bias/max_bias_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../model_fixture.hpp"

namespace ov {
namespace {

TEST(MaxBiasTest, LargestAbsoluteCoefficient) {
  testing::ModelFixture f;
  const VarRef a = f.var("a", Vtype::Binary);
  const VarRef b = f.var("b", Vtype::Binary);
  const VarRef c = f.var("c", Vtype::Binary);
  // Each call gets a fresh poll.
  const auto largest = [](const Expression& e) {
    InterruptPoll poll;
    return max_bias(e, poll).value();
  };
  // The constant 2 is not a bias. Of 0.5 and −3, the largest absolute value is 3.
  EXPECT_EQ(largest(f.expr(2).lin(a, 0.5).quad(a, b, -3)), 3.0);
  // An expression holding only a constant yields 0.
  EXPECT_EQ(largest(f.expr(7)), 0.0);
  EXPECT_EQ(largest(f.expr().lin(a, 1).higher({a, b, c}, -4.5)), 4.5);
  // NaN and stored zeros are skipped.
  EXPECT_EQ(largest(f.expr().lin(a, std::nan("")).lin(b, -0.0).quad(a, c, 0.25)), 0.25);

  f.model.objective = f.expr().lin(a, -6);
  PassContext context;
  ASSERT_TRUE(MaxBiasAnalysis().run(f.model, context.snapshot(), context));
  const auto stored = context.find<double>("orvela::max-bias");
  ASSERT_NE(stored, nullptr);
  // The objective's coefficient −6 is stored as its absolute value under the analysis key.
  EXPECT_EQ(*stored, 6.0);
}

}  // namespace
}  // namespace ov
