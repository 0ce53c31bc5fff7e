// The variables of an expression's terms in the order the writers list them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/expression/expression.hpp"

namespace ov {

/// Calls `visit(idx)` for every variable of every nonzero term, repeats included, in the order
/// of `ExprVariables`: linear terms by index, quadratic entries row by row (the row's variable,
/// then the entry's), then higher-order keys in map order. Without the walk's hash set, callers
/// keep their own first-occurrence marks.
template <class Visit>
void for_each_term_variable(const Expression& e, Visit&& visit) {
  for (const auto& t : e.linear.biases) {
    if (t.bias != 0.0) visit(t.idx);
  }
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood) {
        if (t.bias == 0.0) continue;
        visit(row.idx);
        visit(t.idx);
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, value] : e.higher_order->entries) {
      if (value == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) visit(idx);
    }
  }
}

}  // namespace ov
