// The dense QUBO import: a square matrix as a minimising model on a new environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/model/model.hpp"

namespace ov {

// The n·n entries of a matrix in memory order; entry (i, j) is read at i·n + j. A matrix laid
// out by columns is thus read transposed, which builds the same model.
using QuboEntries = std::variant<std::span<const double>, std::span<const int64_t>>;

struct QuboImport {
  std::optional<double> offset;                       // 0.0
  std::optional<std::span<const std::string>> names;  // "x_0", "x_1", ...
  std::optional<std::string> name;                    // "unnamed"
  std::optional<Vtype> vtype;                         // Binary
};

/// A model named `name`, sense Min, on a new environment holding one variable per row (type
/// `vtype`, its default bounds), whose objective is the constant `offset`, the linear
/// coefficients Q[i][i] and, for i < j, the quadratic coefficients Q[i][j] + Q[j][i]; zeros are
/// not stored. Integer entries are converted to the nearest double. `entries` must hold n·n
/// values (panics otherwise). Fails with `VariableNames` ("number of variable names does not
/// match number of variables: is {}, expected {}"), then with the errors of adding a variable,
/// and with `Interrupted` when the interrupt hook asks to stop.
[[nodiscard]] Result<Model> qubo_to_model(const QuboEntries& entries, size_t n,
                                          const QuboImport& options);

}  // namespace ov
