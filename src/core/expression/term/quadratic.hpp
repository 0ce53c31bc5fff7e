// The quadratic store: upper-triangular rows of sorted neighbourhoods.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression/term/neighborhood.hpp"

namespace ov {

// A row: the entries (j, bias) of the pairs (idx, j) with idx <= j. A row may be left empty.
struct TwoVarTerm {
  uint32_t idx;
  Neighborhood neighborhood;
};

// The coefficient of (i, j) lives in row min(i, j), entry max(i, j); rows strictly ascending.
struct Quadratic {
  std::vector<TwoVarTerm> adj;

  /// Position of the first row whose index is not below `idx`.
  size_t row_position(uint32_t idx) const noexcept;
  /// The row of `idx`, or null.
  const TwoVarTerm* row(uint32_t idx) const noexcept;
  /// The coefficient of the pair, 0.0 when the row or the entry is absent.
  double get(uint32_t i, uint32_t j) const noexcept;
  /// The coefficient slot of the pair, creating the row and the entry (0.0) when absent.
  /// Invalidates other slot references.
  double& entry(uint32_t i, uint32_t j);
};

}  // namespace ov
