// Tests of solutions from arrays: layouts, name matching, the order of refusals, and the
// columns that no data column fills.
#include "core/solution/from_arrays.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::add_var;
using testing::failure_text;

// Row-major storage with views in both orders.
struct Array {
  size_t rows, cols;
  std::vector<double> values;  // row-major
  std::vector<double> transposed;
  ArrayView2D c_order() const {
    return {reinterpret_cast<const std::byte*>(values.data()), rows, cols,
            static_cast<ptrdiff_t>(cols * sizeof(double)), sizeof(double)};
  }
  ArrayView2D f_order() {
    transposed.assign(rows * cols, 0.0);
    for (size_t i = 0; i < rows; ++i)
      for (size_t j = 0; j < cols; ++j) transposed[j * rows + i] = values[i * cols + j];
    return {reinterpret_cast<const std::byte*>(transposed.data()), rows, cols, sizeof(double),
            static_cast<ptrdiff_t>(rows * sizeof(double))};
  }
};

struct FromArraysTest : ::testing::Test {
  EnvHandle env = make_env();
  BuildContext context{env, Sense::Min, std::nullopt, std::nullopt, std::nullopt};
  static EnvHandle make_env() {
    EnvHandle env = Environment::create();
    (void)add_var(env, "x", Vtype::Binary);
    (void)add_var(env, "y", Vtype::Real);
    (void)add_var(env, "z", Vtype::Integer);
    return env;
  }
  std::string refusal(const ArrayView2D& view, std::optional<std::vector<SampleKey>> names = {},
                      std::optional<std::vector<uint64_t>> counts = {}) {
    const BuildResult<Solution> r =
        solution_from_arrays(context, view, names, counts, std::nullopt);
    return r ? "built" : failure_text(r.error());
  }
};

std::vector<SampleKey> keys(std::initializer_list<const char*> names) {
  std::vector<SampleKey> out;
  for (const char* n : names) out.emplace_back(std::string(n));
  return out;
}

TEST_F(FromArraysTest, BothLayoutsGiveTheSameSolution) {
  Array a{3, 3, {1, 0.5, 2, 0, 1.5, -3, 1, 0.5, 2}, {}};
  for (const ArrayView2D& view : {a.c_order(), a.f_order()}) {
    const Solution s =
        *solution_from_arrays(context, view, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(s.samples.at("z"), SampleColumn(ColumnKind::Integer, {2, -3}));
    EXPECT_EQ(s.counts, (std::vector<uint64_t>{2, 1})) << "rows 0 and 2 merge";
  }
}

TEST_F(FromArraysTest, NamesMatchByNameAndKeepEnvironmentOrder) {
  Array a{2, 3, {7, 1, 99, 8, 0, 99}, {}};  // the third data column has no name
  const Solution s = *solution_from_arrays(context, a.c_order(), keys({"z", "x"}), std::nullopt,
                                           std::vector<double>{1, 2});
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "z"})) << "y is filled by nothing";
  EXPECT_EQ(s.samples.at("x"), SampleColumn(ColumnKind::Binary, {1, 0}));
  EXPECT_EQ(*s.raw_energies, (std::vector<double>{1, 2}));

  Array empty{0, 3, {}, {}};
  const Solution none =
      *solution_from_arrays(context, empty.c_order(), keys({"x"}), std::nullopt, std::nullopt);
  EXPECT_EQ(none.samples.size(), 3u) << "without rows every column stays, empty";
  EXPECT_TRUE(none.counts.empty());
}

TEST_F(FromArraysTest, RefusalsInColumnOrder) {
  // Column 0 holds a bad binary at row 2, column 1 names nothing: the value comes first.
  Array bad{3, 10, std::vector<double>(30, 1.0), {}};
  bad.values[2 * 10 + 0] = 0.5;
  EXPECT_EQ(refusal(bad.c_order(), keys({"x", "w"})),
            "sample contains incompatible variable assignments");
  EXPECT_EQ(refusal(bad.f_order(), keys({"x", "w"})),
            "sample contains incompatible variable assignments");
  bad.values[2 * 10 + 0] = 1.0;
  EXPECT_EQ(refusal(bad.c_order(), keys({"x", "w"})), "sample contains unexpected variable: w");
  // A bad value in a later column of the same band still loses to an earlier column's.
  bad.values[0 * 10 + 2] = 0.5;  // z = 0.5 at row 0
  bad.values[2 * 10 + 1] = 0.5;  // x = 0.5 at row 2 (column 1 named x)
  EXPECT_EQ(refusal(bad.c_order(), keys({"y", "x", "z"})),
            "sample contains incompatible variable assignments");

  context.tol = 1.0;
  Array ok{1, 2, {0.5, 1}, {}};
  EXPECT_EQ(refusal(ok.c_order(), keys({"y", "x"})),
            "invalid tolerance: tol must be in [0.0, 1.0).");
  EXPECT_EQ(refusal(ok.c_order(), keys({"y"})), "built") << "Real columns never look at tol";
  context.tol.reset();

  EXPECT_EQ(refusal(ok.c_order(), keys({"y", "y"})), "ValueError: variable 'y' is named twice.");
  EXPECT_EQ(refusal(ok.c_order(), keys({"y", "x"}), std::vector<uint64_t>{1, 1}),
            "ValueError: counts length does not match number of samples.");

  const VarRef nx = Environment::get(env, "x").value().invert().value();
  Array three{1, 4, {1, 0.5, 2, 0}, {}};
  EXPECT_EQ(refusal(three.c_order()), "sample contains unexpected variable: ~x")
      << "the twin stands in the environment's order but has no column";
  (void)nx;
}

// Arrays wider and longer than one tile of the row walk agree with the column walk, and the
// error reported is still the first in column order.
TEST(FromArraysTilesTest, AcrossTiles) {
  const EnvHandle env = Environment::create();
  const size_t rows = 130, cols = 70;
  for (size_t j = 0; j < cols; ++j)
    (void)add_var(env, "v" + std::to_string(j), j % 2 ? Vtype::Integer : Vtype::Binary);
  const BuildContext context{env, Sense::Min, std::nullopt, std::nullopt, std::nullopt};
  Array a{rows, cols, std::vector<double>(rows * cols), {}};
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < cols; ++j)
      a.values[i * cols + j] = j % 2 ? double(i * j % 17) : double((i + j) % 2);
  const Solution c =
      *solution_from_arrays(context, a.c_order(), std::nullopt, std::nullopt, std::nullopt);
  const Solution f =
      *solution_from_arrays(context, a.f_order(), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(c.samples, f.samples);
  EXPECT_EQ(c.samples.at("v69")[129], double(129 * 69 % 17));

  // Row 0 of column 66 (second column tile) and row 100 of column 2 (second row tile) are bad;
  // column order reports column 2.
  a.values[0 * cols + 66] = 0.5;
  a.values[100 * cols + 2] = 2.0;
  const BuildResult<Solution> bad =
      solution_from_arrays(context, a.c_order(), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(failure_text(bad.error()), "sample contains incompatible variable assignments");
  a.values[100 * cols + 2] = 1.0;
  std::vector<SampleKey> names;
  for (size_t j = 0; j < 66; ++j) names.emplace_back("v" + std::to_string(j));
  names.emplace_back(std::string("nope"));
  EXPECT_EQ(
      failure_text(
          solution_from_arrays(context, a.c_order(), names, std::nullopt, std::nullopt).error()),
      "sample contains unexpected variable: nope")
      << "the bad value lies beyond the names";
}

}  // namespace
}  // namespace ov
