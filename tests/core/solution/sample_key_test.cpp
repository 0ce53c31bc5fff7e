// Tests of sample keys and the ordered sample dictionary.
#include "core/solution/sample_key.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::add_var;

TEST(SampleKeyTest, EqualityAndNames) {
  const EnvHandle env = Environment::create();
  const VarRef x = add_var(env, "x", Vtype::Binary);
  // Names are equal when their text is equal.
  EXPECT_EQ(SampleKey(std::string("x")), SampleKey(std::string("x")));
  EXPECT_FALSE(SampleKey(std::string("x")) == SampleKey(x)) << "a name never equals a handle";
  // Handles are equal when they point at the same index in the same environment.
  EXPECT_EQ(SampleKey(x), SampleKey(VarRef(env, x.idx())));
  // Another environment with the same contents holds the same variable.
  const EnvHandle twin = Environment::deep_copy(env);
  // A deep copy with the same contents holds equal keys; once y is added to the twin, its contents
  // differ and the keys no longer match.
  EXPECT_EQ(SampleKey(x), SampleKey(VarRef(twin, x.idx())));
  (void)add_var(twin, "y", Vtype::Real);
  EXPECT_FALSE(SampleKey(x) == SampleKey(VarRef(twin, x.idx())));
  EXPECT_EQ(*SampleKey(x).name(), "x");
  // Index 5 is not in the environment, so asking for the name is an error.
  EXPECT_EQ(SampleKey(VarRef(env, 5)).name().error().display(), "variable does not exist: 5");
}

TEST(SampleKeyTest, DictKeepsFirstPlaceAndLastValue) {
  const EnvHandle env = Environment::create();
  const VarRef x = add_var(env, "x", Vtype::Binary);
  SampleDict d;
  // The three inserts are the handle x, the name "x", then the handle x again. The name and the
  // handle are different keys, so there are two entries. The third insert keeps the first entry's
  // place and replaces its value.
  ASSERT_TRUE(d.insert(SampleKey(x), 1.0));
  ASSERT_TRUE(d.insert(SampleKey(std::string("x")), 0.0));
  ASSERT_TRUE(d.insert(SampleKey(VarRef(env, x.idx())), 0.5));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FALSE(d.entries()[0].key.is_name());
  EXPECT_EQ(d.entries()[0].value, 0.5);
  EXPECT_EQ(d.entries()[1].name, "x");
  // A key for a missing variable is refused and leaves the size unchanged.
  EXPECT_FALSE(d.insert(SampleKey(VarRef(env, 9)), 1.0).has_value());
  EXPECT_EQ(d.size(), 2u);
}

TEST(SampleKeyTest, LargeDictsFindRepeatsThroughTheIndex) {
  SampleDict d;
  // The repeats are v0, v7, up to v98, 15 in all. Each keeps its place and takes -1, while v99,
  // not a multiple of 7, keeps 99.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(d.insert(SampleKey("v" + std::to_string(i)), i));
  for (int i = 0; i < 100; i += 7) ASSERT_TRUE(d.insert(SampleKey("v" + std::to_string(i)), -1.0));
  ASSERT_EQ(d.size(), 100u);
  EXPECT_EQ(d.entries()[0].value, -1.0);
  EXPECT_EQ(d.entries()[98].value, -1.0);
  EXPECT_EQ(d.entries()[99].value, 99.0);
  EXPECT_EQ(d.entries()[35].name, "v35");
}

}  // namespace
}  // namespace ov
