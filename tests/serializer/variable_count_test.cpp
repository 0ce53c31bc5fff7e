// The message's variable count agrees with the expression's own, on both of its paths.
#include "serializer/variable_count.hpp"

#include <gtest/gtest.h>

#include "../core/environment/fixture.hpp"
#include "base/panic.hpp"
#include "serializer/expression_message.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Each expression is counted both by count_expression_variables and by the message built from it,
// and both must equal Expression::num_variables.
TEST(VariableCountTest, AgreesWithTheGeneralCount) {
  Fixture f;
  // The cases include stored zero coefficients, a negated variable beside its own, and a
  // higher-order term naming s twice.
  const Expression cases[] = {
      Build(f.env).e,
      Build(f.env, 2.0).lin(f.x, 0.0).empty_quad().e,  // stored zeros only
      Build(f.env).lin(f.x, 1.0).lin(f.nx, 2.0).lin(f.z, -1.0).e,
      Build(f.env).lin(f.y, 1.0).quad(f.x, f.s, 3.0).quad(f.r, f.r, 1.0).quad(f.t, f.y, 0.0).e,
      Build(f.env)
          .quad(f.nx, f.y, 1.0)
          .higher({f.s, f.t, f.z, f.s}, 2.0)
          .higher({f.x, f.y, f.r}, 0.0)
          .e,
  };
  for (const Expression& e : cases) {
    InterruptPoll poll;
    EXPECT_EQ(count_expression_variables(e).value(), e.num_variables().value()) << e.fmt_debug();
    EXPECT_EQ(SerExpression::from_expression(e, poll).value().num_variables,
              e.num_variables().value())
        << e.fmt_debug();
  }
}

TEST(VariableCountTest, SparseIndicesTakeTheGeneralPath) {
  Fixture f;
  // 100 real variables push last far above the others. Removing indices 7 up to last leaves a wide
  // gap in the live indices.
  for (int i = 0; i < 100; ++i) (void)f.add(("w" + std::to_string(i)).c_str(), Vtype::Real);
  auto last = f.add("last", Vtype::Spin);
  {
    auto env = f.env.write();
    for (uint32_t idx = 7; idx < last.idx(); ++idx) env->remove_variable(idx);
  }
  const Expression e = Build(f.env).lin(f.x, 1.0).quad(f.y, last, 2.0).e;
  // Only x, y and last occur in the expression, so the count is 3 whatever the spread of indices.
  EXPECT_EQ(count_expression_variables(e).value(), 3u);
}

TEST(VariableCountTest, UnknownIndexFailsLikeTheGeneralCount) {
  Fixture f;
  Expression inside = Build(f.env).lin(f.x, 1.0).e;
  inside.linear.add_term(3, 1.0);
  f.env.write()->remove_variable(3);
  // A removed index and one never added both fail with the index in the text, and the version-1
  // encoder reports the removed one the same way.
  EXPECT_EQ(count_expression_variables(inside).error().display(), "variable does not exist: 3");
  EXPECT_EQ(encode_expression_v1(inside).error().display(), "variable does not exist: 3");
  Expression outside = Build(f.env).lin(f.x, 1.0).e;
  outside.linear.add_term(1000, 1.0);
  EXPECT_EQ(count_expression_variables(outside).error().display(), "variable does not exist: 1000");
}

}  // namespace
}  // namespace ov
