// Tests of the operand table of comparisons: sides, the number's side, and the checks' order.
#include "core/model/constraint_from_operands.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Operands are made by function pointers from a Fixture, because each test builds its own Fixture
// and the variables belong to it.
struct SidesCase {
  const char* what;
  ComparisonOperand (*left)(const Fixture&);
  ComparisonOperand (*right)(const Fixture&);
  // These are the coefficients of left - right with every variable on the left.
  double x, y;  // expected coefficients of x and y on the left
  // The expected right-hand side: the number left after the offsets move across.
  double rhs;
};

class OperandTableTest : public ::testing::TestWithParam<SidesCase> {};

// constraint_from_operands must give left - right <= rhs, with all variable terms on the left,
// every constant moved to the right-hand side, and a left offset of exactly 0.0.
TEST_P(OperandTableTest, LeftSideAndNumber) {
  Fixture f;
  const SidesCase& c = GetParam();
  auto made = constraint_from_operands(c.left(f), c.right(f), Comparator::Le, std::string("k"));
  ASSERT_TRUE(made) << c.what;
  Expression expected = Build(f.env).lin(f.x, c.x).lin(f.y, c.y).e;
  EXPECT_TRUE(made->lhs.equal_contents(expected).value()) << c.what;
  EXPECT_EQ(made->rhs, c.rhs) << c.what;
  EXPECT_EQ(made->lhs.offset, 0.0) << c.what;
  EXPECT_EQ(made->comparator, Comparator::Le);
}

// Worked cases: (2 + x) <= 3y becomes x - 3y <= -2. (1 + 2x) <= 4 becomes 2x <= 3. 5 <= x becomes
// -x <= -5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OperandTableTest,
    ::testing::Values(
        SidesCase{
            "expr - expr",
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env, 2.0).lin(f.x, 1.0).e; },
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env).lin(f.y, 3.0).e; }, 1.0,
            -3.0, -2.0},
        SidesCase{
            "expr - var",
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env).lin(f.x, 1.0).e; },
            [](const Fixture& f) -> ComparisonOperand { return f.y; }, 1.0, -1.0, 0.0},
        SidesCase{
            "expr - num",
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env, 1.0).lin(f.x, 2.0).e; },
            [](const Fixture&) -> ComparisonOperand { return 4.0; }, 2.0, 0.0, 3.0},
        SidesCase{
            "var - expr", [](const Fixture& f) -> ComparisonOperand { return f.x; },
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env).lin(f.y, 2.0).e; }, 1.0,
            -2.0, 0.0},
        SidesCase{"var - var", [](const Fixture& f) -> ComparisonOperand { return f.x; },
                  [](const Fixture& f) -> ComparisonOperand { return f.y; }, 1.0, -1.0, 0.0},
        SidesCase{"var - num", [](const Fixture& f) -> ComparisonOperand { return f.x; },
                  [](const Fixture&) -> ComparisonOperand { return 5.0; }, 1.0, 0.0, 5.0},
        SidesCase{
            "num - expr", [](const Fixture&) -> ComparisonOperand { return 5.0; },
            [](const Fixture& f) -> ComparisonOperand { return Build(f.env).lin(f.x, 1.0).e; },
            -1.0, 0.0, -5.0},
        SidesCase{"num - var", [](const Fixture&) -> ComparisonOperand { return 5.0; },
                  [](const Fixture& f) -> ComparisonOperand { return f.y; }, 0.0, -1.0, -5.0}));

// Environments are checked before existence, and both before the name.
TEST(ConstraintFromOperandsTest, ChecksInOrder) {
  // The first call fails on both environment and existence and must report the environment. The
  // second fails on existence and the name and must report existence. Only the third, with valid
  // operands, reports that the name "_0" is refused.
  Fixture f, other;
  // Removing y leaves f.y a reference to a variable that no longer exists in f.env.
  f.env.write()->remove_variable(f.y.idx());
  auto foreign = constraint_from_operands(Build(other.env).lin(other.x, 1.0).e, f.y, Comparator::Eq,
                                          std::string("_0"));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().kind(), ErrorKind::DifferentEnvironments);
  auto removed = constraint_from_operands(Build(f.env).lin(f.x, 1.0).e, f.y, Comparator::Eq,
                                          std::string("_0"));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::VariableNotExisting);
  auto badly_named = constraint_from_operands(f.x, 1.0, Comparator::Eq, std::string("_0"));
  ASSERT_FALSE(badly_named);
  EXPECT_EQ(badly_named.error().kind(), ErrorKind::ConstraintNameInvalid);
}

}  // namespace
}  // namespace ov
