// The dense QUBO export: a quadratic, unconstrained, minimising model as a square matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/model/model.hpp"

namespace ov {

// One QUBO value: an n×n matrix whose row and column i stand for the i-th name. The matrix is
// kept as the assignments that make it, so that an export costs what the objective holds and
// not n²; `fill` and `matrix` write it out densely.
struct DenseQubo {
  // Q[row][col] = Q[col][row] = value.
  struct Entry {
    uint32_t row;
    uint32_t col;
    double value;
  };

  std::string name;
  std::vector<std::string> variable_names;
  std::vector<Entry> entries;  // in the order they are assigned; any other entry is 0.0
  double offset = 0.0;
  Vtype vtype = Vtype::Binary;

  size_t size() const noexcept { return variable_names.size(); }
  /// Writes the matrix over `matrix`, row-major: n·n values, all 0.0 beforehand; `Interrupted`
  /// (the matrix half written) when the poll asks to stop.
  [[nodiscard]] Status fill(std::span<double> matrix, InterruptPoll& poll) const;
  /// The matrix, row-major.
  std::vector<double> matrix() const;
};

/// The QUBO of a model, after `check_quadratic_form` ("model's variables must be a single
/// vtype", "model's vtype must be binary or spin"; an objective without variables gives
/// Binary) and a check that the objective uses no inverted twin (`Vtype`, naming the first
/// one). Rows are every variable of the environment in insertion order, used or not, unused
/// inverted twins included. The diagonal holds the linear coefficients; a quadratic coefficient
/// c of (i, j) is split evenly, Q[i][j] = Q[j][i] = c·0.5. Entries are assigned in the order of
/// the objective's terms, not summed. The offset is the objective's constant as stored. Reads
/// the model only, and the environment under one read lock. `Interrupted` when the
/// interrupt hook asks to stop.
[[nodiscard]] Result<DenseQubo> model_to_qubo(const Model& model);

}  // namespace ov
