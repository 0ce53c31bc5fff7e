// The variables of an expression's terms, and of a model's, in the order the writers list them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/expression/expression.hpp"
#include "core/model/model.hpp"
#include "translate/model/variable_lookup.hpp"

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

/// Calls `visit(variable)` (returning a `Status`) once for every variable the model's terms use,
/// in order of first use: the objective, then each constraint's left-hand side in order. The
/// first failure ends the walk, as does a variable the environment no longer has.
template <class Visit>
Status for_each_used_variable(const Model& model, const VariableLookup& table, Visit&& visit) {
  std::vector<uint8_t> seen(table.size(), 0);
  Status status;
  const auto walk = [&](const Expression& e) {
    for_each_term_variable(e, [&](uint32_t idx) {
      if (!status) return;
      const auto v = table.get(idx);
      if (!v) {
        status = fail(v.error());
      } else if (!std::exchange(seen[idx], 1)) {
        status = visit(**v);
      }
    });
  };
  walk(model.objective);
  for (const auto& [key, c] : model.constraints.data) {
    if (!status) break;
    walk(c.lhs);
  }
  return status;
}

}  // namespace ov
