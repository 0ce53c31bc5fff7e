// The dense QUBO export: a quadratic, unconstrained, minimising model as a square matrix.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace ov {

// One QUBO value: entry (i, j) of the n×n matrix at i·n + j, row i standing for the i-th name.
struct DenseQubo {
  std::string name;
  std::vector<double> matrix;
  std::vector<std::string> variable_names;
  double offset = 0.0;
  Vtype vtype = Vtype::Binary;

  size_t size() const noexcept { return variable_names.size(); }
};

/// The QUBO of a model, after `check_quadratic_form` ("model's variables must be a single
/// vtype", "model's vtype must be binary or spin"; an objective without variables gives
/// Binary). Rows are every variable of the environment in insertion order, used or not,
/// inverted twins included. The diagonal holds the linear coefficients; a quadratic coefficient
/// c of (i, j) is split evenly, Q[i][j] = Q[j][i] = c·0.5. Entries are assigned in the order of
/// the objective's terms, not summed. The offset is the objective's constant as stored. Reads
/// the model only; the environment is read-locked once per variable.
[[nodiscard]] Result<DenseQubo> model_to_qubo(const Model& model);

}  // namespace ov
