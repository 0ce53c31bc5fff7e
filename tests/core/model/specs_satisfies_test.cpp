// Tests of the specification limits: each field alone, absent fields, and the one-sided kinds.
#include "core/model/specs_satisfies.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

// A specification with every field set: sense Min, types Binary and Integer, kind LessEqual,
// degree 2, constraint degree 1, five variables.
ModelSpecs full() {
  ModelSpecs s;
  s.sense = Sense::Min;
  s.vtypes.emplace();
  s.vtypes->insert(Vtype::Binary);
  s.vtypes->insert(Vtype::Integer);
  s.constraints.emplace();
  s.constraints->insert(Ctype::LessEqual);
  s.max_degree = 2;
  s.max_constraint_degree = 1;
  s.max_num_variables = 5;
  return s;
}

TEST(SpecsSatisfiesTest, EmptyLimitAcceptsEverything) {
  // Every field of an empty limit is open, so any specification meets it; full meeting itself
  // shows the limits are inclusive.
  EXPECT_TRUE(satisfies(full(), ModelSpecs{}));
  EXPECT_TRUE(satisfies(ModelSpecs{}, ModelSpecs{}));
  EXPECT_TRUE(satisfies(full(), full()));
}

struct LimitCase {
  const char* what;
  // Sets one field of an otherwise empty limit.
  void (*limit)(ModelSpecs&);
  bool expected;
};

class SpecsLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SpecsLimitTest, OneFieldDecides) {
  ModelSpecs limit;
  // Only the field this case sets is bounded, so that field alone decides the result.
  GetParam().limit(limit);
  EXPECT_EQ(satisfies(full(), limit), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SpecsLimitTest,
    ::testing::Values(
        LimitCase{"same sense", [](ModelSpecs& s) { s.sense = Sense::Min; }, true},
        LimitCase{"other sense", [](ModelSpecs& s) { s.sense = Sense::Max; }, false},
        LimitCase{"types a superset",
                  [](ModelSpecs& s) {
                    s.vtypes.emplace();
                    // A superset of full's Binary and Integer is met.
                    for (auto v : {Vtype::Binary, Vtype::Integer, Vtype::Real}) s.vtypes->insert(v);
                  },
                  true},
        LimitCase{"types missing one",
                  [](ModelSpecs& s) { s.vtypes.emplace().insert(Vtype::Binary); }, false},
        LimitCase{"kinds the same",
                  [](ModelSpecs& s) { s.constraints.emplace().insert(Ctype::LessEqual); }, true},
        LimitCase{"kinds without it",
                  [](ModelSpecs& s) { s.constraints.emplace().insert(Ctype::Equality); }, false},
        LimitCase{"degree at the limit", [](ModelSpecs& s) { s.max_degree = 2; }, true},
        LimitCase{"degree over", [](ModelSpecs& s) { s.max_degree = 1; }, false},
        LimitCase{"constraint degree over", [](ModelSpecs& s) { s.max_constraint_degree = 0; },
                  false},
        LimitCase{"variables over", [](ModelSpecs& s) { s.max_num_variables = 4; }, false}));

// A limit on a field the specification leaves open is not met.
TEST(SpecsSatisfiesTest, OpenFieldFailsASetLimit) {
  ModelSpecs open;
  ModelSpecs limit;
  limit.max_degree = 100;
  EXPECT_FALSE(satisfies(open, limit));
  // The limit is reset so that only sense is bounded; the open specification fails it too.
  limit = ModelSpecs{};
  limit.sense = Sense::Min;
  EXPECT_FALSE(satisfies(open, limit));
}

TEST(SpecsSatisfiesTest, InequalityStandsForBothOneSidedKinds) {
  CtypeSet given;
  given.insert(Ctype::Inequality);
  // Inequality is widened to both LessEqual and GreaterEqual, and Inequality itself is kept.
  CtypeSet widened = with_one_sided_kinds(given);
  EXPECT_TRUE(widened.contains(Ctype::Inequality));
  EXPECT_TRUE(widened.contains(Ctype::LessEqual));
  EXPECT_TRUE(widened.contains(Ctype::GreaterEqual));
  EXPECT_FALSE(widened.contains(Ctype::Equality));
  CtypeSet eq;
  eq.insert(Ctype::Equality);
  // A set without Inequality comes back unchanged.
  EXPECT_EQ(with_one_sided_kinds(eq), eq);
}

}  // namespace
}  // namespace ov
