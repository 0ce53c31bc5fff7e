// One-variable terms and the sorted vector that holds them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov {

struct OneVarTerm {
  double bias;
  uint32_t idx;
};

// Strictly ascending by `idx`. Searched by bare index, so a lookup is one binary search and an
// insertion lands at the found position.
struct Neighborhood {
  std::vector<OneVarTerm> terms;

  size_t size() const noexcept { return terms.size(); }
  bool empty() const noexcept { return terms.empty(); }
  auto begin() const noexcept { return terms.begin(); }
  auto end() const noexcept { return terms.end(); }

  /// Position of the first term whose index is not below `idx`.
  size_t lower_bound(uint32_t idx) const noexcept {
    const auto it = std::lower_bound(terms.begin(), terms.end(), idx,
                                     [](const OneVarTerm& t, uint32_t i) { return t.idx < i; });
    return static_cast<size_t>(it - terms.begin());
  }

  /// The stored bias of `idx`, 0.0 when absent.
  double get(uint32_t idx) const noexcept {
    const size_t pos = lower_bound(idx);
    return pos < terms.size() && terms[pos].idx == idx ? terms[pos].bias : 0.0;
  }

  /// The bias slot of `idx`, inserted as 0.0 when absent. Appends without a search when `idx`
  /// is above every stored index. Invalidates references to other slots.
  double& entry(uint32_t idx) {
    if (terms.empty() || terms.back().idx < idx) {
      terms.push_back({0.0, idx});
      return terms.back().bias;
    }
    const size_t pos = lower_bound(idx);
    if (terms[pos].idx != idx)
      terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(pos), {0.0, idx});
    return terms[pos].bias;
  }
};

}  // namespace ov
