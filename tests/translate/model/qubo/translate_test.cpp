// Tests of the dense QUBO import: names and types, the matrix convention, and the tiled walk
// against the plain row-by-row reading.
#include "translate/model/qubo/translate.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../model_dump.hpp"

namespace ov {
namespace {

using translate_testing::dump;

std::string imported(const QuboEntries& entries, size_t n, const QuboImport& options = {}) {
  const auto model = qubo_to_model(entries, n, options);
  return model ? dump(*model) : "error: " + model.error().display();
}

// The reading row by row, one entry at a time through the stores' own inserts.
Model reference(const std::vector<double>& q, size_t n) {
  Model m = Model::with_new_environment(std::nullopt);
  for (size_t i = 0; i < n; ++i) {
    (void)Environment::add_variable(m.environment, "x_" + std::to_string(i), Vtype::Binary,
                                    std::nullopt)
        .value();
  }
  for (size_t i = 0; i < n; ++i) {
    m.objective.linear.add_term(uint32_t(i), q[i * n + i]);
    for (size_t j = i + 1; j < n; ++j) {
      const double s = q[i * n + j] + q[j * n + i];
      if (s == 0.0) continue;
      if (!m.objective.quadratic) m.objective.quadratic.emplace();
      m.objective.quadratic->entry(uint32_t(i), uint32_t(j)) += s;
    }
  }
  return m;
}

TEST(QuboImportTest, IntegerMatrixWithDefaults) {
  const std::vector<int64_t> q{1, 2, 0, 3};
  EXPECT_EQ(imported(std::span<const int64_t>(q), 2),
            "model unnamed Min\nvar 0 x_0 Binary [0, 1]\nvar 1 x_1 Binary [0, 1]\n"
            "objective 0; x_0:1 x_1:3; x_0*x_1:2\n");
}

TEST(QuboImportTest, ZerosAreNotStored) {
  // Q[0][1] + Q[1][0] cancels; a zero diagonal entry is no linear term.
  const std::vector<double> q{0.0, 1.0, -1.0, 2.5};
  QuboImport options;
  const std::vector<std::string> names{"a", "b"};
  options.names = names;
  options.name = "m";
  options.offset = -0.0;
  options.vtype = Vtype::Integer;
  EXPECT_EQ(
      imported(std::span<const double>(q), 2, options),
      "model m Min\nvar 0 a Integer [0, U]\nvar 1 b Integer [0, U]\nobjective -0; b:2.5; -\n");
}

TEST(QuboImportTest, NamesMustMatchAndBeFree) {
  const std::vector<double> q(9, 1.0);
  const std::vector<std::string> two{"a", "b"}, repeated{"a", "b", "a"};
  QuboImport options;
  options.names = two;
  EXPECT_EQ(imported(std::span<const double>(q), 3, options),
            "error: number of variable names does not match number of variables: is 2, expected 3");
  options.names = repeated;
  EXPECT_EQ(imported(std::span<const double>(q), 3, options), "error: variable exists: a");
  EXPECT_EQ(imported(std::span<const double>(), 0), "model unnamed Min\nobjective 0;; -\n");
}

TEST(QuboImportTest, TiledWalkReadsAsRowByRow) {
  // Sizes around the tile width, a sparse matrix with cancelling pairs, and its transpose.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pick(0, 9);
  for (const size_t n : {1u, 63u, 64u, 65u, 150u}) {
    std::vector<double> q(n * n), t(n * n);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        const int k = pick(random);
        q[i * n + j] = k < 6 ? 0.0 : k == 6 ? -q[j * n + i] : 0.25 * k;
      }
    }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) t[j * n + i] = q[i * n + j];
    const std::string expected = dump(reference(q, n));
    EXPECT_EQ(imported(std::span<const double>(q), n), expected) << n;
    EXPECT_EQ(imported(std::span<const double>(t), n), expected) << n;
  }
}

}  // namespace
}  // namespace ov
