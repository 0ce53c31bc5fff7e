// Tests of model edits: the environment checks leave the model unchanged.
#include "core/model/model_edits.hpp"

#include <gtest/gtest.h>

#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Two fixtures give two separate environments. The model is built on f's, and other supplies
// foreign expressions.
class ModelEditsTest : public ::testing::Test {
 protected:
  Fixture f, other;
  ModelHandle model = ModelHandle::make(Model::create(std::string("m"), Sense::Min, f.env));

  // Builds a constraint of v <= 1 in the given fixture's environment.
  Constraint constraint(const Fixture& in, const VarRef& v) {
    return *Constraint::create(Build(in.env).lin(v, 1.0).e, Comparator::Le, 1.0, std::nullopt);
  }
};

TEST_F(ModelEditsTest, ObjectiveOfAnotherEnvironmentChangesNothing) {
  Status refused = replace_objective(model, Build(other.env).lin(other.x, 1.0).e, Sense::Max);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::DifferentEnvironments);
  // The refused call changed neither objective nor sense.
  EXPECT_EQ(model.read()->sense, Sense::Min);
  ASSERT_TRUE(replace_objective(model, Build(f.env).lin(f.x, 1.0).e, Sense::Max));
  ASSERT_TRUE(add_to_objective(model, Build(f.env).lin(f.x, 2.0).lin(f.y, 1.0).e));
  // add_to_objective keeps the sense set by the replace and sums terms: x gets 1 + 2 = 3.
  EXPECT_EQ(model.read()->sense, Sense::Max);
  EXPECT_TRUE(
      model.read()->objective.equal_contents(Build(f.env).lin(f.x, 3.0).lin(f.y, 1.0).e).value());
}

TEST_F(ModelEditsTest, ConstraintsMustBeOfTheModelsEnvironment) {
  Status foreign = add_model_constraint(model, constraint(other, other.x), std::string("a"));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().kind(), ErrorKind::DifferentEnvironments);
  ASSERT_TRUE(add_model_constraint(model, constraint(f, f.x), std::string("a")));
  ConstraintCollection mixed;
  ASSERT_TRUE(mixed.add(constraint(f, f.y), std::string("b")));
  ASSERT_TRUE(mixed.add(constraint(other, other.y), std::string("c")));
  // One foreign constraint refuses the whole replacement, and the model keeps only a.
  ASSERT_FALSE(replace_constraints(model, mixed));
  EXPECT_EQ(model.read()->constraints.size(), 1u);
  ASSERT_TRUE(mixed.remove("c"));
  ASSERT_TRUE(replace_constraints(model, std::move(mixed)));
  auto read = model.read();
  EXPECT_TRUE(read->constraints.data.find("b") != read->constraints.data.end());
  // The replacement dropped a, so only b is held.
  EXPECT_EQ(read->constraints.size(), 1u);
}

TEST_F(ModelEditsTest, SubstitutionTargetMustBeOfTheModelsEnvironment) {
  // A nullopt sense leaves the sense alone, and the objective becomes 2x.
  ASSERT_TRUE(replace_objective(model, Build(f.env).lin(f.x, 2.0).e, std::nullopt));
  Status foreign = substitute_variable(model, other.x, Build(other.env).lin(other.y, 1.0).e);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().kind(), ErrorKind::DifferentEnvironments);
  // The refused substitution left x in its environment.
  EXPECT_TRUE(f.env.read()->find(f.x.idx()) != nullptr);
  ASSERT_TRUE(substitute_variable(model, f.x, Build(f.env).lin(f.y, 1.0).e));
  // Replacing x by y turns 2x into 2y.
  EXPECT_TRUE(model.read()->objective.equal_contents(Build(f.env).lin(f.y, 2.0).e).value());
}

}  // namespace
}  // namespace ov
