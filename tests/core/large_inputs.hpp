// Inputs large enough for the long walks to ask the interrupt hook a few times, small enough for
// `testing::stop_at_every_poll` to stop them at every poll.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/environment/environment.hpp"
#include "core/expression/expression.hpp"
#include "core/model/model.hpp"
#include "core/solution/solution.hpp"

namespace ov::testing {

/// `count` variables x0, x1, ... of one type.
inline std::vector<uint32_t> add_variables(const EnvHandle& env, int count, Vtype vtype,
                                           const std::string& prefix = "x") {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(Environment::add_variable(env, prefix + std::to_string(i), vtype, std::nullopt)
                      .value()
                      .idx());
  }
  return out;
}

/// A linear term of every variable of `x`, and over the first `n` of them every pair (about
/// n^2 / 2 quadratic terms) and runs of cubic terms (about 40 n); coefficients of a few distinct
/// values, no stored zero.
inline Expression large_expression(const EnvHandle& env, const std::vector<uint32_t>& x, int n,
                                   double offset = 1.5) {
  Expression e(env, offset);
  Quadratic& q = e.quadratic.emplace();
  HigherOrder& h = e.higher_order.emplace();
  for (size_t i = 0; i < x.size(); ++i) e.linear.add_term(x[i], i % 5 + 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) q.entry(x[i], x[j]) += (i + j) % 7 - 3.5;
    for (int j = i + 1; j < i + 41 && j + 1 < n; ++j) {
      const uint32_t factors[] = {x[i], x[j], x[j + 1]};
      h.entry(factors) += i % 3 + 1.0;
    }
  }
  return e;
}

/// `variables` integers in an objective and `constraints` constraints of two terms each.
inline Model large_model(int variables, int constraints) {
  Model m = Model::with_new_environment("large");
  const std::vector<uint32_t> x = add_variables(m.environment, variables, Vtype::Integer);
  for (int i = 0; i < variables; ++i) m.objective.linear.add_term(x[i], i % 7 + 1.0);
  for (int k = 0; k < constraints; ++k) {
    Expression lhs(m.environment);
    lhs.linear.add_term(x[k % variables], 1.0);
    lhs.linear.add_term(x[(k + 1) % variables], 2.0);
    const Comparator comparator[] = {Comparator::Le, Comparator::Ge, Comparator::Eq};
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), comparator[k % 3], k % 11, "c" + std::to_string(k))
                 .value())
        .value();
  }
  return m;
}

/// `rows` samples of `columns` binary columns (row r holds the bits of r % `distinct`, so that
/// samples repeat), counts, objective values, feasibility and `flags` constraint results.
inline Solution large_solution(int rows, int columns, int flags, int distinct) {
  Solution s;
  for (int c = 0; c < columns; ++c) {
    std::vector<double> values(rows);
    for (int r = 0; r < rows; ++r) values[r] = ((r % distinct) >> (c % 30)) & 1;
    EXPECT_TRUE(s.add_binary_column("x" + std::to_string(c), values, std::nullopt));
  }
  s.counts.assign(rows, 2);
  s.obj_values.emplace(rows);
  s.feasible.emplace(rows);
  for (int r = 0; r < rows; ++r) {
    (*s.obj_values)[r] = r % distinct * 0.5;
    (*s.feasible)[r] = r % distinct % 3 != 0;
  }
  for (int k = 0; k < flags; ++k) {
    FlagList& list = s.constraints["c" + std::to_string(k)];
    for (int r = 0; r < rows; ++r) list.push_back((r % distinct + k) % 4 != 0);
  }
  return s;
}

}  // namespace ov::testing
