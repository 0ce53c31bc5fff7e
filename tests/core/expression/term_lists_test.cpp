// Term lists and store tests: nonzero coefficients only, in the walks' orders.
#include "core/expression/term_lists.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// A stored zero (x: 1.0 then -1.0) and an explicit zero quadratic entry (s·t) are in the stores,
// and each list function must leave them out.
TEST(TermListsTest, NonzeroTermsOnly) {
  Fixture f;
  const Expression e = Build(f.env, 1.5)
                           .lin(f.y, 2.0)
                           .lin(f.x, 1.0)
                           .lin(f.x, -1.0)  // a stored zero
                           .quad(f.z, f.r, 4.0)
                           .quad(f.s, f.t, 0.0)
                           .higher({f.z, f.z, f.r}, 3.0);
  // Only y is left, because x's two adds cancelled to 0.0 but stay stored.
  const auto linear = linear_term_list(e).value();
  ASSERT_EQ(linear.size(), 1u);
  EXPECT_EQ(linear[0].first.idx(), f.y.idx());
  EXPECT_EQ(linear[0].second, 2.0);

  // z·r keeps z first and r second. s·t is dropped for its zero coefficient.
  const auto quadratic = quadratic_term_list(e).value();
  ASSERT_EQ(quadratic.size(), 1u);
  EXPECT_EQ(quadratic[0].first.idx(), f.z.idx());
  EXPECT_EQ(quadratic[0].second.idx(), f.r.idx());
  EXPECT_EQ(quadratic[0].coefficient, 4.0);

  // The repeated factor is kept, so z·z·r lists three variables.
  const auto higher = higher_order_term_list(e).value();
  ASSERT_EQ(higher.size(), 1u);
  EXPECT_EQ(higher[0].variables.size(), 3u);
  EXPECT_EQ(higher[0].coefficient, 3.0);

  // term_list joins the linear, quadratic and higher-order terms and then puts the offset last: 1
  // + 1 + 1 + 1 = 4.
  const auto terms = term_list(e).value();
  ASSERT_EQ(terms.size(), 4u);  // y, z·r, z·z·r, then the offset
  EXPECT_TRUE(terms.back().variables.empty());
  EXPECT_EQ(terms.back().coefficient, 1.5);

  std::vector<uint32_t> variables;
  // Each variable appears once, in the order it first shows up: y from the linear walk, then z and
  // r from the quadratic one. The cubic z·z·r adds nothing new. x, s and t occur only with zero
  // coefficients, so they are not listed.
  const std::vector<VarRef> listed = variable_list(e).value();
  for (const VarRef& v : listed) variables.push_back(v.idx());
  EXPECT_EQ(variables, (std::vector<uint32_t>{f.y.idx(), f.z.idx(), f.r.idx()}));
}

TEST(TermListsTest, StoreTests) {
  Fixture f;
  // NaN compares unequal to 0.0, so a NaN coefficient counts as nonzero in the last case.
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    Expression e;
    bool quadratic;
    bool higher_order;
  };
  // "empty stores" has both stores present but empty and must read like absent stores. "stored
  // zeros" sums 1.0 and -1.0 to an entry of 0.0 and holds an explicit 0.0 cubic term.
  const Case cases[] = {
      {"no stores", Build(f.env).lin(f.x, 1.0), false, false},
      {"empty stores", Build(f.env).empty_quad().empty_higher(), false, false},
      {"stored zeros",
       Build(f.env).quad(f.x, f.y, 1.0).quad(f.x, f.y, -1.0).higher({f.z, f.z, f.z}, 0.0), false,
       false},
      {"nonzero entries", Build(f.env).quad(f.x, f.y, 2.0).higher({f.z, f.z, f.r}, -1.0), true,
       true},
      {"NaN is not zero", Build(f.env).quad(f.x, f.y, kNan), true, false},
  };
  for (const Case& c : cases) {
    // Labels each failure with its case, since all cases share the two checks.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(has_nonzero_quadratic(c.e), c.quadratic);
    EXPECT_EQ(has_nonzero_higher_order(c.e), c.higher_order);
  }
}

}  // namespace
}  // namespace ov
