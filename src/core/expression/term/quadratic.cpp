// Quadratic store lookups and entries.
#include "core/expression/term/quadratic.hpp"

#include <algorithm>

namespace ov {

double Quadratic::get(uint32_t i, uint32_t j) const noexcept {
  // Row min, entry max: get(7, 3) and get(3, 7) both read row 3, entry 7.
  const TwoVarTerm* r = row(std::min(i, j));
  return r == nullptr ? 0.0 : r->neighborhood.get(std::max(i, j));
}

double& Quadratic::entry(uint32_t i, uint32_t j) {
  // A new row already has room for one entry, so adding its first entry cannot leave an empty row.
  return adj.find_or_insert(std::min(i, j)).neighborhood.entry(std::max(i, j));
}

}  // namespace ov
