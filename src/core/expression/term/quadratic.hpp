// The quadratic store: upper-triangular rows of sorted neighbourhoods.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/expression/term/quadratic_rows.hpp"

namespace ov {

// The coefficient of (i, j) lives in row min(i, j), entry max(i, j); rows strictly ascending.
struct Quadratic {
  QuadraticRows adj;

  /// The row of `idx`, or null.
  const TwoVarTerm* row(uint32_t idx) const noexcept { return adj.find(idx); }
  /// The coefficient of the pair, 0.0 when the row or the entry is absent.
  double get(uint32_t i, uint32_t j) const noexcept;
  /// The coefficient slot of the pair, creating the row and the entry (0.0) when absent.
  /// Invalidates other slot references.
  double& entry(uint32_t i, uint32_t j);
  /// Entries stored, zeros included.
  size_t stored() const noexcept {
    size_t n = 0;
    for (const TwoVarTerm& row : adj) n += row.neighborhood.size();
    return n;
  }
};

}  // namespace ov
