// Quadratic store lookups and entries.
#include "core/expression/term/quadratic.hpp"

#include <algorithm>

namespace ov {

size_t Quadratic::row_position(uint32_t idx) const noexcept {
  const auto it = std::lower_bound(adj.begin(), adj.end(), idx,
                                   [](const TwoVarTerm& row, uint32_t i) { return row.idx < i; });
  return static_cast<size_t>(it - adj.begin());
}

const TwoVarTerm* Quadratic::row(uint32_t idx) const noexcept {
  const size_t pos = row_position(idx);
  return pos < adj.size() && adj[pos].idx == idx ? &adj[pos] : nullptr;
}

double Quadratic::get(uint32_t i, uint32_t j) const noexcept {
  const TwoVarTerm* r = row(std::min(i, j));
  return r == nullptr ? 0.0 : r->neighborhood.get(std::max(i, j));
}

double& Quadratic::entry(uint32_t i, uint32_t j) {
  const uint32_t r = std::min(i, j);
  const uint32_t c = std::max(i, j);
  if (adj.empty() || adj.back().idx < r) {
    adj.push_back({r, {}});
    return adj.back().neighborhood.entry(c);
  }
  const size_t pos = row_position(r);
  if (adj[pos].idx != r) adj.insert(adj.begin() + static_cast<std::ptrdiff_t>(pos), {r, {}});
  return adj[pos].neighborhood.entry(c);
}

}  // namespace ov
