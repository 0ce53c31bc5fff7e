// Linear store updates: single terms, ordered appends and merged batches.
#include "core/expression/term/linear.hpp"

#include <algorithm>

#include "base/panic.hpp"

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
    auto& terms = biases.terms;
    if (terms.capacity() - terms.size() < batch.size()) {
      terms.reserve(std::max(terms.size() + batch.size(), 2 * terms.capacity()));
    }
    for (const auto& t : batch) add_term(t.idx, t.bias);
    return;
  }
  std::vector<OneVarTerm> sorted(batch.begin(), batch.end());
  // Stable: terms of one index keep their order, so their sums round as one by one.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; });
  add_sorted_terms(sorted);
}

void Linear::add_sorted_terms(std::span<const OneVarTerm> batch) {
  auto& old = biases.terms;
  if (batch.size() < kMergeThreshold || (!old.empty() && old.back().idx < batch.front().idx)) {
    // Few terms, or all of them beyond the stored ones: single adds shift nothing. Into an
    // empty store the merge runs, as it sizes the vector exactly. Room is made first (growing
    // geometrically), so the adds cannot fail halfway.
    if (old.capacity() - old.size() < batch.size()) {
      old.reserve(std::max(old.size() + batch.size(), 2 * old.capacity()));
    }
    for (const auto& t : batch) add_term(t.idx, t.bias);
    return;
  }
  // One pass to size the result exactly, one to merge.
  size_t merged = 0;
  {
    size_t i = 0, j = 0;
    while (true) {
      while (j < batch.size() && batch[j].bias == 0.0) ++j;
      if (i == old.size() && j == batch.size()) break;
      const uint32_t next = j == batch.size() ? old[i].idx
                            : i == old.size()  ? batch[j].idx
                                               : std::min(old[i].idx, batch[j].idx);
      if (i < old.size() && old[i].idx == next) ++i;
      while (j < batch.size() && batch[j].idx == next) ++j;
      ++merged;
    }
  }
  std::vector<OneVarTerm> out;
  out.reserve(merged);
  size_t i = 0, j = 0;
  while (true) {
    while (j < batch.size() && batch[j].bias == 0.0) ++j;
    if (j == batch.size()) {
      out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(i), old.end());
      break;
    }
    if (i < old.size() && old[i].idx < batch[j].idx) {
      out.push_back(old[i++]);
      continue;
    }
    OneVarTerm acc = batch[j];
    if (i < old.size() && old[i].idx == acc.idx) acc.bias = batch[j].bias + old[i++].bias;
    for (++j; j < batch.size() && batch[j].idx == acc.idx; ++j) {
      if (batch[j].bias != 0.0) acc.bias = batch[j].bias + acc.bias;
    }
    out.push_back(acc);
  }
  old = std::move(out);
}

void Linear::add_term_back(uint32_t idx, double bias) {
  OV_CHECK(biases.terms.empty() || biases.terms.back().idx < idx,
           "linear terms appended out of order");
  biases.terms.push_back({bias, idx});
}

}  // namespace ov
