// Tests of model creation, deep copy, variable walks, specifications and substitution.
#include "core/model/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/expression/evaluate.hpp"

namespace ov {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  // Returns the index the environment gave the new variable, so the tests can build expressions
  // from plain indices.
  uint32_t add(const char* name, Vtype vtype) {
    return Environment::add_variable(env_, name, vtype, std::nullopt)->idx();
  }
  // The expression is bound to env_ as it is at the time of the call, which is why a test that
  // replaces env_ must do so before building. add_term adds to any coefficient already stored, so
  // repeated indices sum.
  Expression linear(std::initializer_list<std::pair<uint32_t, double>> terms, double offset = 0.0) {
    Expression e(env_, offset);
    for (const auto& [idx, c] : terms) e.linear.add_term(idx, c);
    return e;
  }
  // ASSERT_TRUE inside a void helper ends only this helper on failure; the calling test goes on.
  void constrain(Model& m, Expression lhs, Comparator cmp, double rhs) {
    ASSERT_TRUE(m.constraints.add(*Constraint::create(std::move(lhs), cmp, rhs, std::nullopt)));
  }
  // Turns the refs a model walk returns into indices, so they compare directly against the values
  // add returned.
  static std::vector<uint32_t> indices(const std::vector<VarRef>& refs) {
    std::vector<uint32_t> out;
    for (const VarRef& r : refs) out.push_back(r.idx());
    return out;
  }

  // Each test gets its own environment; the twin test below replaces it once per case.
  EnvHandle env_ = Environment::create();
};

TEST_F(ModelTest, NewModelIsEmpty) {
  const Model m = Model::create(std::nullopt, Sense::Min, env_);
  // A name left out gives the default, while an empty string given explicitly is kept as it
  // stands.
  EXPECT_EQ(m.name, "unnamed");
  EXPECT_EQ(Model::create(std::string(), Sense::Max, env_).name, "");
  EXPECT_EQ(*m.num_variables(), 0u);
  const ModelSpecs specs = *m.specs();
  EXPECT_EQ(specs.sense, Sense::Min);
  // On an empty model the type and kind sets are present but empty, not absent, since both are
  // dereferenced here.
  EXPECT_TRUE(specs.vtypes->empty());
  EXPECT_TRUE(specs.constraints->empty());
  EXPECT_EQ(specs.max_degree, 0u);
  EXPECT_EQ(specs.max_constraint_degree, 0u);
  EXPECT_EQ(specs.max_num_variables, 0u);
  // The objective starts out bound to the environment passed to create.
  EXPECT_TRUE(m.objective.environment.same(env_));
}

TEST_F(ModelTest, VariableWalkOrderAndCounting) {
  const uint32_t x = add("x", Vtype::Integer), y = add("y", Vtype::Spin), z = add("z", Vtype::Real);
  const uint32_t b = add("b", Vtype::Binary);
  // invert yields the index of the inverted twin of binary b; the model below uses b only through
  // that twin.
  const uint32_t nb = VarRef(env_, b).invert()->idx();
  Model m = Model::create(std::nullopt, Sense::Min, env_);
  m.objective = linear({{y, 1.0}, {x, 2.0}, {nb, 1.0}});
  m.objective.linear.add_term(z, 1.0);
  m.objective.linear.add_term(z, -1.0);  // a cancelled term does not count
  // Three identical left sides still list y and z once each, and z counts through them even though
  // its objective term cancels.
  for (int i = 0; i < 3; ++i) constrain(m, linear({{y, 1.0}, {z, 1.0}}), Comparator::Le, 1.0);
  // The walk comes back ordered by index, x then y then z as they were added, not in the
  // objective's order y, x, ~b; neither b nor its twin appears.
  EXPECT_EQ(indices(*m.variables()), (std::vector<uint32_t>{x, y, z}));
  EXPECT_EQ(*m.num_variables(), 3u);
  // Types line up position by position with the walk above.
  EXPECT_EQ(*m.vtypes(), (std::vector<Vtype>{Vtype::Integer, Vtype::Spin, Vtype::Real}));

  // Used only through its inverted twin, a binary variable is not counted.
  Model twin_only = Model::create(std::nullopt, Sense::Min, env_);
  twin_only.objective = linear({{nb, 1.0}});
  EXPECT_EQ(*twin_only.num_variables(), 0u);
  EXPECT_TRUE(twin_only.specs()->vtypes->empty());
}

TEST_F(ModelTest, Specs) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Real);
  Model m = Model::create(std::nullopt, Sense::Max, env_);
  m.objective = linear({{x, 1.0}});
  m.objective.quadratic.emplace();
  // entry returns a reference into the quadratic store, so this sets the x·y coefficient, which
  // gives the objective degree 2.
  m.objective.quadratic->entry(x, y) = 2.0;
  constrain(m, linear({{x, 1.0}}), Comparator::Le, 1.0);
  constrain(m, linear({{y, 1.0}}), Comparator::Le, 1.0);
  Expression cubic(env_);
  cubic.higher_order.emplace();
  const uint32_t mono[] = {x, y, y};
  // The monomial x·y·y repeats y, so it counts as degree 3, not 2.
  cubic.higher_order->entry(mono) = 1.0;
  constrain(m, std::move(cubic), Comparator::Eq, 0.0);
  const ModelSpecs specs = *m.specs();
  EXPECT_EQ(specs.sense, Sense::Max);
  CtypeSet ctypes;
  ctypes.insert(Ctype::Equality);
  ctypes.insert(Ctype::LessEqual);
  // Two Le constraints and one Eq constraint give just the two kinds LessEqual and Equality.
  EXPECT_EQ(specs.constraints, ctypes);
  VtypeSet vtypes;
  vtypes.insert(Vtype::Binary);
  vtypes.insert(Vtype::Real);
  EXPECT_EQ(specs.vtypes, vtypes);
  EXPECT_EQ(specs.max_degree, 2u);
  EXPECT_EQ(specs.max_constraint_degree, 3u);
  // Both x and y are in use here, and the count is 2.
  EXPECT_EQ(specs.max_num_variables, 2u);
}

TEST_F(ModelTest, DeepCloneSharesNothing) {
  const uint32_t x = add("x", Vtype::Real);
  Model m = Model::create("m", Sense::Max, env_);
  m.objective = linear({{x, 1.0}}, 2.0);
  constrain(m, linear({{x, 1.0}}), Comparator::Ge, 1.0);
  // The copy gets a fresh environment with equal contents, and every expression is rebound to it.
  Model copy = m.deep_clone();
  EXPECT_NE(Environment::id_of(copy.environment), Environment::id_of(env_));
  EXPECT_TRUE(copy.objective.environment.same(copy.environment));
  EXPECT_TRUE(copy.constraints.data.begin()->second.lhs.environment.same(copy.environment));
  EXPECT_EQ(copy.name, "m");
  EXPECT_EQ(copy.sense, Sense::Max);
  EXPECT_TRUE(Environment::equal_contents(copy.environment, env_));

  // Index x stays valid in the copy because the contents are equal; writing through it must leave
  // the original untouched.
  copy.objective.linear.add_term(x, 5.0);
  // value() throws on an error, which fails the test; the original environment keeps its single
  // variable.
  Environment::add_variable(copy.environment, "new", Vtype::Binary, std::nullopt).value();
  EXPECT_EQ(m.objective.linear.get(x), 1.0);
  EXPECT_EQ(Environment::len(env_), 1u);
}

TEST_F(ModelTest, SubstituteRemovesTargetUnlessReplacementUsesIt) {
  const uint32_t x = add("x", Vtype::Integer), y = add("y", Vtype::Integer);
  Model m = Model::create(std::nullopt, Sense::Min, env_);
  m.objective = linear({{x, 3.0}});
  constrain(m, linear({{x, 1.0}, {y, 1.0}}), Comparator::Le, 4.0);

  // x stays because the replacement x + y still uses it. The objective becomes 3x + 3y.
  ASSERT_TRUE(m.substitute(VarRef(env_, x), linear({{x, 1.0}, {y, 1.0}})));
  EXPECT_TRUE(VarRef(env_, x).check_exists().has_value());

  // Now x → 2y + 1: 3(2y + 1) + 3y = 9y + 3. x is no longer used anywhere and is removed.
  ASSERT_TRUE(m.substitute(VarRef(env_, x), linear({{y, 2.0}}, 1.0)));
  EXPECT_FALSE(VarRef(env_, x).check_exists().has_value());
  EXPECT_EQ(m.objective.linear.get(y), 9.0);  // 3 * (x + y) with x -> 2y + 1
  EXPECT_EQ(m.objective.offset, 3.0);
  // The name is free again and the index is not handed out twice.
  EXPECT_GT(add("x", Vtype::Real), y);
}

// A variable leaves only when the model no longer uses it, nor its inverted twin, which is read
// through it; an unused twin leaves with its binary variable.
TEST_F(ModelTest, SubstituteKeepsTwinsThatAreStillUsed) {
  enum class Side { Objective, Constraint };
  struct Case {
    const char* label;
    bool target_is_twin;
    // The terms go into an expression with offset 1.0, so the objective or left side is never just
    // a constant zero.
    std::vector<std::pair<char, double>> model_terms;  // 'x', 'n' (~x) or 'y'
    Side side;                                         // where the model's terms stand
    // The replacement has offset 0. For example, "x by ~x" turns x into -~x, so x must stay for
    // its twin to be read.
    std::vector<std::pair<char, double>> replacement;
    // Expected existence of x and of ~x after the substitution.
    bool x_stays, twin_stays;
  };
  const Case cases[] = {
      {"~x by ~x", true, {{'n', 2.0}}, Side::Objective, {{'n', 1.0}}, true, true},
      {"~x by ~x + y", true, {{'n', 2.0}}, Side::Objective, {{'n', 1.0}, {'y', 1.0}}, true, true},
      {"~x by 1 - x", true, {{'n', 2.0}, {'x', 1.0}}, Side::Objective, {{'x', -1.0}}, true, false},
      {"~x by y", true, {{'n', 2.0}}, Side::Objective, {{'y', 1.0}}, true, false},
      {"x by y, ~x used",
       false,
       {{'n', 2.0}, {'x', 1.0}},
       Side::Objective,
       {{'y', 1.0}},
       true,
       true},
      {"x by y, ~x used in a constraint",
       false,
       {{'n', 1.0}},
       Side::Constraint,
       {{'y', 1.0}},
       true,
       true},
      {"x by ~x", false, {{'x', 1.0}}, Side::Objective, {{'n', -1.0}}, true, true},
      {"unused x by ~x", false, {{'y', 1.0}}, Side::Objective, {{'n', -1.0}}, true, true},
      {"x by y, ~x unused", false, {{'x', 1.0}}, Side::Objective, {{'y', 1.0}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh environment per case keeps removals from one case out of the next, and it is made
    // before linear and add read env_.
    env_ = Environment::create();
    const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
    const uint32_t n = VarRef(env_, x).invert()->idx();
    // Any character other than 'x' or 'n' stands for y.
    const auto index = [&](char v) { return v == 'x' ? x : v == 'n' ? n : y; };
    Expression terms(env_, 1.0), replacement(env_);
    for (const auto& [v, coefficient] : c.model_terms) terms.linear.add_term(index(v), coefficient);
    for (const auto& [v, coefficient] : c.replacement)
      replacement.linear.add_term(index(v), coefficient);
    Model m = Model::create(std::nullopt, Sense::Min, env_);
    if (c.side == Side::Objective) {
      m.objective = std::move(terms);
    } else {
      // In the constraint case the objective uses x, so x stays because of the model and not
      // because of ~x.
      m.objective = linear({{x, 1.0}});
      constrain(m, std::move(terms), Comparator::Le, 1.0);
    }
    ASSERT_TRUE(m.substitute(VarRef(env_, c.target_is_twin ? n : x), replacement));
    EXPECT_EQ(VarRef(env_, x).check_exists().has_value(), c.x_stays);
    EXPECT_EQ(VarRef(env_, n).check_exists().has_value(), c.twin_stays);
    // The model can still be read and evaluated in full.
    Solution s;
    // A y column is always given; x is given only when it survives, and evaluating then also
    // resolves any remaining ~x through it.
    ASSERT_TRUE(s.add_binary_column("y", std::vector<double>{1.0}, {}));
    if (c.x_stays) {
      ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{1.0}, {}));
    }
    s.counts = {1};
    // Success shows that no objective or left side still names a removed variable.
    EXPECT_TRUE(m.evaluate(s).has_value());
    // Whichever of the two stays is linked to no removed variable.
    if (c.x_stays && !c.twin_stays) {
      // When the twin leaves but x stays, x's counterpart link has to be cleared as well.
      EXPECT_FALSE(env_.read()->find(x)->counterpart.has_value());
    }
  }
}

// Every left side reads as substituting it alone gives it, whether or not it held the target:
// stored zeros are dropped, a -0.0 offset becomes 0.0, an empty store goes, and a side the
// substitution gives back as it stands stays.
TEST_F(ModelTest, SubstituteGivesEachSideAsItsOwnSubstitution) {
  const uint32_t x = add("x", Vtype::Integer), y = add("y", Vtype::Integer);
  const uint32_t z = add("z", Vtype::Integer);
  std::vector<Expression> sides;
  // The first side has no x; its expected value is still whatever substitute makes of it, and here
  // it stays as it stands.
  sides.push_back(linear({{y, 1.0}, {z, 2.0}}, 3.0));  // stays
  sides.push_back(linear({{x, 1.0}, {y, 1.0}}));       // holds the target
  sides.push_back(linear({{y, 1.0}}, -0.0));           // -0.0 offset
  sides.push_back(linear({{y, 1.0}, {z, 1.0}}));
  // z's coefficient sums to zero but remains stored, so the expected result drops it.
  sides.back().linear.add_term(z, -1.0);          // a stored zero
  sides.push_back(linear({{x, 0.0}, {y, 1.0}}));  // a zero of the target: none
  sides.back().linear.add_term(x, 1.0);
  sides.back().linear.add_term(x, -1.0);  // ... stored
  sides.push_back(linear({{y, 1.0}}));
  sides.back().quadratic.emplace();  // an empty store
  sides.push_back(linear({{z, 1.0}}));
  sides.back().quadratic.emplace().entry(y, z) += 2.0;  // another store
  Model m = Model::create(std::nullopt, Sense::Min, env_);
  m.objective = linear({{x, 1.0}});
  std::vector<Expression> expected;
  const Expression replacement = linear({{y, 2.0}}, 1.0);
  for (const Expression& side : sides) {
    // Each expected result comes from substituting that side on its own. For example, x + y with x
    // → 2y + 1 gives 3y + 1.
    expected.push_back(*side.substitute(VarRef(env_, x), replacement));
    // Placeholder constraints are added first and their left sides overwritten below, which keeps
    // each side's offset on the left.
    constrain(m, linear({}), Comparator::Le, 1.0);
  }
  // Stored as they stand: a new constraint moves its offset to the right side.
  auto stored = m.constraints.data.begin();
  // The assignment and the check below both walk data in the same order, so each constraint pairs
  // with its own side whatever that order is. clone is used because the sides are read as const.
  for (const Expression& side : sides) (stored++).value().lhs = side.clone();
  ASSERT_TRUE(m.substitute(VarRef(env_, x), replacement));
  size_t k = 0;
  for (const auto& [key, c] : m.constraints.data) {
    SCOPED_TRACE(k);
    // is_equal alone cannot see a -0.0 offset, an empty quadratic store or a stored zero, so the
    // sign, the store's presence and the bias count are checked separately.
    EXPECT_TRUE(*c.lhs.is_equal(expected[k]));
    EXPECT_EQ(std::signbit(c.lhs.offset), std::signbit(expected[k].offset));
    EXPECT_EQ(c.lhs.quadratic.has_value(), expected[k].quadratic.has_value());
    EXPECT_EQ(c.lhs.linear.biases.size(), expected[k].linear.biases.size());
    ++k;
  }
  // Every constraint was visited, one for each side.
  EXPECT_EQ(k, sides.size());
}

TEST_F(ModelTest, FailedSubstituteChangesNothing) {
  const uint32_t x = add("x", Vtype::Real);
  EnvHandle other = Environment::create();
  Model m = Model::create(std::nullopt, Sense::Min, env_);
  m.objective = linear({{x, 1.0}});
  // A left side on another environment makes the second substitution fail.
  ASSERT_TRUE(
      m.constraints.add(*Constraint::create(Expression(other, 1.0), Comparator::Le, 2.0, "c")));
  // The replacement is the constant 5. The call returns a Status holding an error instead of a
  // value.
  const Status s = m.substitute(VarRef(env_, x), linear({}, 5.0));
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind(), ErrorKind::DifferentEnvironments);
  // The objective would already hold 5 if it had been rewritten first; it is unchanged, and x
  // still exists.
  EXPECT_EQ(m.objective.linear.get(x), 1.0);
  EXPECT_TRUE(VarRef(env_, x).check_exists().has_value());
}

TEST_F(ModelTest, OtherHoldersOfARemovedVariableGetAnError) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
  const uint32_t nx = VarRef(env_, x).invert()->idx();
  // All three models share env_, so removing x through one model removes it for all of them.
  Model a = Model::create(std::nullopt, Sense::Min, env_);
  a.objective = linear({{x, 1.0}});
  Model b = Model::create(std::nullopt, Sense::Min, env_);
  b.objective = linear({{x, 1.0}, {y, 1.0}});
  Model twin = Model::create(std::nullopt, Sense::Min, env_);
  twin.objective = linear({{nx, 1.0}, {y, 1.0}});

  // a uses x alone, so x leaves the shared environment even though b and twin still use it.
  ASSERT_TRUE(a.substitute(VarRef(env_, x), linear({{y, 1.0}})));
  const std::string gone = "variable does not exist: " + std::to_string(x);
  // Walks, counts and specs on b all fail with the same message, which names x's index.
  EXPECT_EQ(b.variables().error().display(), gone);
  EXPECT_EQ(b.num_variables().error().display(), gone);
  EXPECT_EQ(b.specs().error().display(), gone);

  // Model a did not use ~x, so the twin left with x.
  const std::string twin_gone = "variable does not exist: " + std::to_string(nx);
  Solution s;
  ASSERT_TRUE(s.add_binary_column("y", std::vector<double>{1.0}, {}));
  // twin's error names ~x's index, not x's, even though the y column alone is given.
  EXPECT_EQ(twin.evaluate(s).error().display(), twin_gone);
  OrderedStringMap<double> values;
  values.insert({"y", 1.0});
  // Evaluating by a name map and by a name/value list fail the same way as a whole model does.
  EXPECT_EQ(evaluate_named(twin.objective, values).error().display(), twin_gone);
  const NamedValue given[] = {{"y", 1.0}};
  EXPECT_EQ(evaluate_values(twin.objective, given).error().display(), twin_gone);
}

// Evaluation checks that every variable still exists, an inverted twin's binary variable
// included, on every road: a removed twin is no number however its binary variable is given.
TEST_F(ModelTest, EvaluationOfARemovedTwinFails) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
  const uint32_t nx = VarRef(env_, x).invert()->idx();
  // This expression is not part of the model, so the substitution below does not rewrite it and it
  // still names ~x.
  Expression held = linear({{nx, 3.0}}, 1.0);  // held outside the model
  Model m = Model::create(std::nullopt, Sense::Min, env_);
  m.objective = linear({{nx, 2.0}});
  // ~x itself is the target; the objective then uses only y.
  ASSERT_TRUE(m.substitute(VarRef(env_, nx), linear({{y, 1.0}})));
  const std::string gone = "variable does not exist: " + std::to_string(nx);
  // Both binary values are tried, so the failure does not depend on what x is given.
  for (const double value : {0.0, 1.0}) {
    const NamedValue given[] = {{"x", value}, {"y", value}};
    EXPECT_EQ(evaluate_values(held, given).error().display(), gone);
    OrderedStringMap<double> values;
    values.insert({"x", value});
    EXPECT_EQ(evaluate_named(held, values).error().display(), gone);
  }
}

}  // namespace
}  // namespace ov
