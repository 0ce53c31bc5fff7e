// Linear store updates: single terms, ordered appends and merged batches.
#include "core/expression/term/linear.hpp"

#include <algorithm>

#include "core/utils/panic.hpp"

namespace ov {
namespace {

// Below this many terms a batch is added term by term.
constexpr size_t kMergeThreshold = 32;

}  // namespace

void Linear::add_term(uint32_t idx, double bias) {
  if (bias == 0.0) return;
  auto& terms = biases.terms;
  if (terms.empty() || terms.back().idx < idx) {
    terms.push_back({bias, idx});
    return;
  }
  const size_t pos = biases.lower_bound(idx);
  if (terms[pos].idx == idx) {
    terms[pos].bias = bias + terms[pos].bias;
  } else {
    terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(pos), {bias, idx});
  }
}

void Linear::add_terms(std::span<const OneVarTerm> batch) {
  if (batch.size() < kMergeThreshold) {
    for (const auto& t : batch) add_term(t.idx, t.bias);
    return;
  }
  std::vector<OneVarTerm> sorted;
  sorted.reserve(batch.size());
  for (const auto& t : batch) {
    if (t.bias != 0.0) sorted.push_back(t);
  }
  // Stable: terms of one index keep their order, so their sums round as one by one.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; });
  const auto& old = biases.terms;
  size_t merged = 0;
  {
    size_t i = 0, j = 0;
    while (i < old.size() || j < sorted.size()) {
      const uint32_t next = j == sorted.size() ? old[i].idx
                            : i == old.size()  ? sorted[j].idx
                                               : std::min(old[i].idx, sorted[j].idx);
      while (i < old.size() && old[i].idx == next) ++i;
      while (j < sorted.size() && sorted[j].idx == next) ++j;
      ++merged;
    }
  }
  std::vector<OneVarTerm> out;
  out.reserve(merged);
  size_t i = 0, j = 0;
  while (i < old.size() || j < sorted.size()) {
    if (j == sorted.size() || (i < old.size() && old[i].idx < sorted[j].idx)) {
      out.push_back(old[i++]);
      continue;
    }
    OneVarTerm acc = sorted[j];
    if (i < old.size() && old[i].idx == acc.idx) {
      acc.bias = sorted[j].bias + old[i].bias;
      ++i;
    }
    for (++j; j < sorted.size() && sorted[j].idx == acc.idx; ++j) acc.bias = sorted[j].bias + acc.bias;
    out.push_back(acc);
  }
  biases.terms = std::move(out);
}

void Linear::add_term_back(uint32_t idx, double bias) {
  OV_CHECK(biases.terms.empty() || biases.terms.back().idx < idx,
           "linear terms appended out of order");
  biases.terms.push_back({bias, idx});
}

}  // namespace ov
