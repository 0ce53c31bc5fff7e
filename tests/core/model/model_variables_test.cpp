// Tests of variables made through a shared model: element counts and index names.
#include "core/model/model_variables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace ov {
namespace {

TEST(ModelVariablesTest, ElementCount) {
  // An empty shape is the empty product, one element.
  EXPECT_EQ(element_count(std::array<uint64_t, 0>{}), 1u);
  // The count is the product of the axes: 2·3·4 = 24.
  EXPECT_EQ(element_count(std::array<uint64_t, 3>{2, 3, 4}), 24u);
  EXPECT_EQ(element_count(std::array<uint64_t, 2>{0, 5}), 0u);
  // A zero axis makes the array empty, but a product past int64 is refused all the same.
  EXPECT_EQ(element_count(std::array<uint64_t, 2>{uint64_t{1} << 62, 2}), std::nullopt);
  EXPECT_EQ(element_count(std::array<uint64_t, 3>{uint64_t{1} << 62, 0, 4}), std::nullopt);
  // INT64_MAX itself is accepted, so the bound is inclusive.
  EXPECT_EQ(element_count(std::array<uint64_t, 1>{uint64_t{INT64_MAX}}), uint64_t{INT64_MAX});
}

TEST(ModelVariablesTest, ArrayNamesInRowMajorOrder) {
  ModelHandle model =
      ModelHandle::make(Model::create(std::nullopt, Sense::Min, Environment::create()));
  std::array<uint64_t, 2> shape{2, 2};
  // Each name is the prefix followed by the indices joined by the separator; the last index
  // changes fastest.
  auto vars = add_model_variable_array(model, "x", shape, VariableSpec{}, ",");
  ASSERT_TRUE(vars);
  EnvHandle env = model.read()->environment;
  std::vector<std::string> names;
  for (const uint32_t idx : *vars) names.push_back(env.read()->find(idx)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"x0,0", "x0,1", "x1,0", "x1,1"}));
}

TEST(ModelVariablesTest, FirstFailureKeepsWhatWasMade) {
  ModelHandle model =
      ModelHandle::make(Model::create(std::nullopt, Sense::Min, Environment::create()));
  // The array below wants x0, x1, x2; x0 is made first, then x1 collides with this variable.
  ASSERT_TRUE(add_model_variable(model, "x1", VariableSpec{}));
  std::array<uint64_t, 1> shape{3};
  auto vars = add_model_variable_array(model, "x", shape, VariableSpec{}, ",");
  ASSERT_FALSE(vars);
  EXPECT_EQ(vars.error().kind(), ErrorKind::VariableExists);
  // Two variables: this x1 and the x0 made before the failure, which is kept.
  EXPECT_EQ(Environment::len(model.read()->environment), 2u);
  VariableSpec fallback;
  fallback.with_fallback = true;
  // With fallback the same call succeeds even though x0 and x1 now both exist.
  EXPECT_TRUE(add_model_variable_array(model, "x", shape, fallback, ","));
}

}  // namespace
}  // namespace ov
