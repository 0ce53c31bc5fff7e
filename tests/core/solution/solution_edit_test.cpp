// Tests of in-place column adds and list setters, with their length checks.
#include "core/solution/solution_edit.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

Solution two_rows() {
  Solution s;
  s.add_real_column("r", std::vector<double>{1.0, 2.0});
  s.counts = {1, 1};
  return s;
}

// std::get throws if the error is not a ValueFault, which fails the test.
const ValueFault& fault_of(const BuildError& error) { return std::get<ValueFault>(error); }

TEST(SolutionEditTest, AddColumnChecksValuesThenLength) {
  Solution s = two_rows();
  // A name key with no type asked for gets a binary column.
  const ColumnTarget x = *add_var_target(SampleKey(std::string("x")), std::nullopt);
  EXPECT_EQ(x.kind, ColumnKind::Binary);
  // 0.9999999 is within tolerance of 1 and is stored as 1.
  ASSERT_TRUE(add_column(s, x, std::vector<double>{0.0, 0.9999999}));
  EXPECT_EQ(s.samples.at("x"), SampleColumn(ColumnKind::Binary, {0, 1}));

  // The list has the right length but 0.3 is not binary, so the value check is what refuses it.
  const BuildResult<void> bad = add_column(s, x, std::vector<double>{0.0, 0.3});
  EXPECT_EQ(std::get<Error>(bad.error()).kind(), ErrorKind::SampleIncompatibleVtype);
  // One value against two rows is refused as a ValueFault on the data parameter.
  const BuildResult<void> short_list = add_column(s, x, std::vector<double>{1.0});
  EXPECT_EQ(fault_of(short_list.error()).message, "data length does not match number of samples.");
  EXPECT_EQ(fault_of(short_list.error()).parameter, "data");
  EXPECT_EQ(s.samples.at("x"), SampleColumn(ColumnKind::Binary, {0, 1})) << "unchanged on failure";

  // Replacing keeps the place, with another kind.
  const ColumnTarget r = *add_var_target(SampleKey(std::string("r")), Vtype::Integer);
  // Replacing r with an integer column keeps r in first place.
  ASSERT_TRUE(add_column(s, r, std::vector<double>{3.0, 4.0}));
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"r", "x"}));
  EXPECT_EQ(s.samples.at("r").kind(), ColumnKind::Integer);

  // An inverted binary drops the values, whatever their length.
  const ColumnTarget twin = *add_var_target(SampleKey(std::string("t")), Vtype::InvertedBinary);
  // An inverted binary target has no column kind.
  EXPECT_FALSE(twin.kind.has_value());
  // Seven against two rows is still accepted, and no column is added.
  ASSERT_TRUE(add_column(s, twin, std::vector<double>{7.0}));
  EXPECT_EQ(s.samples.size(), 2u);
}

TEST(SolutionEditTest, FirstColumnMatchesTheCounts) {
  Solution s;
  s.counts = {1, 1, 1};
  const ColumnTarget x = *add_var_target(SampleKey(std::string("x")), Vtype::Real);
  // With no columns yet, the length is checked against the three counts.
  EXPECT_FALSE(add_column(s, x, std::vector<double>{1.0}).has_value());
  EXPECT_TRUE(add_column(s, x, std::vector<double>{1.0, 2.0, 3.0}).has_value());
}

TEST(SolutionEditTest, VariableTargetsUseTheirOwnType) {
  const EnvHandle env = Environment::create();
  const VarRef s = Environment::add_variable(env, "s", Vtype::Spin, std::nullopt).value();
  // A variable key uses its own Spin type; the Real asked for is ignored.
  const ColumnTarget t = *add_var_target(SampleKey(s), Vtype::Real);
  EXPECT_EQ(t.name, "s");
  EXPECT_EQ(t.kind, ColumnKind::Spin);
  EXPECT_EQ(add_var_target(SampleKey(VarRef(env, 9)), std::nullopt).error().display(),
            "variable does not exist: 9");
}

TEST(SolutionEditTest, SettersRefuseOtherLengths) {
  Solution s = two_rows();
  EXPECT_EQ(fault_of(set_obj_values(s, std::vector<double>{1, 2, 3}).error()).message,
            "obj_values length does not match number of samples.");
  EXPECT_EQ(fault_of(set_raw_energies(s, std::vector<double>{1}).error()).message,
            "energies length does not match number of samples.");
  // The refused setter left obj_values unset.
  EXPECT_FALSE(s.obj_values.has_value());
  ASSERT_TRUE(set_obj_values(s, std::vector<double>{5, 6}));
  EXPECT_EQ(*s.obj_values, (std::vector<double>{5, 6}));
  // Passing nullopt clears the list.
  ASSERT_TRUE(set_obj_values(s, std::nullopt));
  EXPECT_FALSE(s.obj_values.has_value());
}

}  // namespace
}  // namespace ov
