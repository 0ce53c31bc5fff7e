// Tests of the registration check: expressions, collections and models after a removal.
#include "core/model/variables_exist.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// The check passes while x and y exist; once y is removed it fails and names y by its index, not
// by a name.
TEST(VariablesExistTest, RemovedVariableIsNamedByIndex) {
  Fixture f;
  Expression e = Build(f.env).lin(f.x, 1.0).lin(f.y, 2.0).e;
  EXPECT_TRUE(check_variables_exist(e));
  f.env.write()->remove_variable(f.y.idx());
  Status status = check_variables_exist(e);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_EQ(status.error().display(), "variable does not exist: " + std::to_string(f.y.idx()));
}

// y's two terms sum to zero, so after y's removal no nonzero term refers to it and the check still
// passes.
TEST(VariablesExistTest, ZeroTermOfARemovedVariableIsIgnored) {
  Fixture f;
  Expression e = Build(f.env).lin(f.x, 1.0).lin(f.y, 1.0).lin(f.y, -1.0).e;
  f.env.write()->remove_variable(f.y.idx());
  EXPECT_TRUE(check_variables_exist(e));
}

// z appears only in the constraint's left side: after its removal the constraint collection and
// the whole model fail, while the objective alone still passes.
TEST(VariablesExistTest, ModelChecksObjectiveAndEveryLeftSide) {
  Fixture f;
  Model m = Model::create(std::nullopt, Sense::Min, f.env);
  m.objective = Build(f.env).lin(f.x, 1.0).e;
  ASSERT_TRUE(m.constraints.add(
      *Constraint::create(Build(f.env).lin(f.z, 1.0).e, Comparator::Le, 1.0, std::nullopt),
      std::string("a")));
  EXPECT_TRUE(check_variables_exist(m));
  f.env.write()->remove_variable(f.z.idx());
  EXPECT_FALSE(check_variables_exist(m.constraints));
  EXPECT_FALSE(check_variables_exist(m));
  EXPECT_TRUE(check_variables_exist(m.objective));
}

}  // namespace
}  // namespace ov
