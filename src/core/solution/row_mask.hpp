// Keeping the entries of per-sample lists selected by a mask of samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace ov {

/// The entries of `list` where `mask` is nonzero, over the positions that both have.
template <class T>
std::vector<T> select_rows(const std::vector<T>& list, std::span<const uint8_t> mask) {
  std::vector<T> out;
  const size_t n = std::min(list.size(), mask.size());
  for (size_t i = 0; i < n; ++i) {
    if (mask[i]) out.push_back(list[i]);
  }
  return out;
}

/// In place: keeps the entries of `list` where `mask` is nonzero (positions past the mask stay
/// out), the kept ones in order.
template <class T>
void keep_rows(std::vector<T>& list, std::span<const uint8_t> mask) {
  const size_t n = std::min(list.size(), mask.size());
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (mask[i]) list[kept++] = list[i];
  }
  list.resize(kept);
}

}  // namespace ov
