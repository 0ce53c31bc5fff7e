// Solutions from a two-dimensional float64 array: rows are samples, columns variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/solution/build_context.hpp"
#include "core/solution/sample_key.hpp"

namespace ov {

// A read-only borrow of a float64 array in any memory order: element (i, j) lies at
// `data + i * row_stride + j * col_stride` bytes, possibly unaligned.
struct ArrayView2D {
  const std::byte* data;
  size_t rows;
  size_t cols;
  ptrdiff_t row_stride;
  ptrdiff_t col_stride;

  double at(size_t i, size_t j) const noexcept {
    double v;
    std::memcpy(
        &v, data + static_cast<ptrdiff_t>(i) * row_stride + static_cast<ptrdiff_t>(j) * col_stride,
        sizeof v);
    return v;
  }
};

/// `from_arrays`. The names are the keys' names (a variable's current name; `VariableNotExisting`
/// when it is gone), else the working environment's variables in order. Data column j fills the
/// column of names[j], for j below both the data's and the names' counts; every variable of the
/// environment but inverted binaries has a column, in the environment's order. In column-major
/// order of the data: a name without a column is `SampleUnexpectedVariable`, a refused value
/// (checked append with the context's tolerance) ends the call. Then: a column that no data
/// column filled is dropped (kept, empty, when there are no rows); a name given twice, and
/// counts or energies of another length than the rows, are refused as `ValueFault`. Counts
/// default to ones. Finished by the context.
///
/// The array is read once, in its memory order: row by row, each value written to the end of its
/// column; an array whose columns are contiguous column by column.
[[nodiscard]] BuildResult<Solution> solution_from_arrays(
    const BuildContext& context, const ArrayView2D& data,
    const std::optional<std::vector<SampleKey>>& variables,
    std::optional<std::vector<uint64_t>> counts, std::optional<std::vector<double>> energies);

}  // namespace ov
