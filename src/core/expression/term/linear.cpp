// Linear store updates: single terms, ordered appends and merged batches.
#include "core/expression/term/linear.hpp"

#include <algorithm>
#include <array>

#include "base/panic.hpp"
#include "core/utils/index_sort.hpp"

namespace ov {
namespace {

// Below this many terms a batch is added term by term.
constexpr size_t kMergeThreshold = 32;

// Adds the terms one by one; should an allocation fail, the terms already added are taken
// back, so the store is left as it was.
void add_each(LinearTerms& biases, std::span<const OneVarTerm> batch) {
  if (batch.size() == 1) {
    // One insertion is all or nothing by itself.
    if (batch[0].bias == 0.0) return;
    const auto [slot, created] = biases.emplace(batch[0].idx, batch[0].bias);
    if (!created) *slot = batch[0].bias + *slot;
    return;
  }
  struct Undo {
    uint32_t idx;
    double old;
    bool created;
  };
  // Small batches only (below the merge threshold): the log lives on the stack.
  std::array<Undo, kMergeThreshold> log;
  size_t logged = 0;
  try {
    for (const auto& t : batch) {
      if (t.bias == 0.0) continue;
      const auto [slot, created] = biases.emplace(t.idx, t.bias);
      log[logged++] = {t.idx, created ? 0.0 : *slot, created};
      if (!created) *slot = t.bias + *slot;
    }
  } catch (...) {
    while (logged > 0) {
      const Undo& u = log[--logged];
      if (u.created) {
        biases.erase(u.idx);
      } else {
        biases.find(u.idx)->bias = u.old;
      }
    }
    throw;
  }
}

}  // namespace

void Linear::add_term(uint32_t idx, double bias) {
  if (bias == 0.0) return;
  const auto [slot, created] = biases.emplace(idx, bias);
  if (!created) *slot = bias + *slot;
}

void Linear::add_terms(std::span<const OneVarTerm> batch) {
  if (batch.size() < kMergeThreshold) {
    add_each(biases, batch);
    return;
  }
  // Stable: terms of one index keep their order, so their sums round as one by one.
  std::vector<OneVarTerm> sorted;
  stable_sort_by_index(batch, sorted, [](const OneVarTerm& t) { return t.idx; });
  add_sorted_terms(sorted);
}

void Linear::add_sorted_terms(std::span<const OneVarTerm> batch) {
  InterruptPoll never = InterruptPoll::never();
  (void)add_sorted_terms(batch, never);
}

Status Linear::add_sorted_terms(std::span<const OneVarTerm> batch, InterruptPoll& poll) {
  if (batch.empty()) return {};
  // Terms merged between two polls: one takes a few nanoseconds.
  constexpr uint64_t kPerStep = 16;
  uint64_t left = kPerStep;
  const auto tick = [&]() -> Status {
    if (--left != 0) [[likely]]
      return {};
    left = kPerStep;
    return poll.step();
  };
  if (biases.empty() || biases.back().idx < batch.front().idx) {
    // Every term beyond the stored ones: appends, with room made first so that they cannot
    // fail halfway; a stop takes them back off the end.
    biases.reserve_appends(batch.size());
    const size_t before = biases.size();
    for (const auto& t : batch) {
      if (Status go_on = tick(); !go_on) {
        biases.truncate(before);
        return go_on;
      }
      add_term(t.idx, t.bias);
    }
    return {};
  }
  if (batch.size() < kMergeThreshold) {
    add_each(biases, batch);
    return {};
  }
  // One merge into fresh chunks filled to the brim; swapped in only when complete.
  std::vector<OneVarTerm> old = OV_TRY(biases.to_vector(poll));
  size_t merged = 0;
  {
    size_t i = 0, j = 0;
    while (true) {
      OV_TRY(tick());
      while (j < batch.size() && batch[j].bias == 0.0) ++j;
      if (i == old.size() && j == batch.size()) break;
      const uint32_t next = j == batch.size() ? old[i].idx
                            : i == old.size() ? batch[j].idx
                                              : std::min(old[i].idx, batch[j].idx);
      if (i < old.size() && old[i].idx == next) ++i;
      while (j < batch.size() && batch[j].idx == next) ++j;
      ++merged;
    }
  }
  LinearTerms out;
  out.reserve_appends(merged);
  size_t i = 0, j = 0;
  while (true) {
    OV_TRY(tick());
    while (j < batch.size() && batch[j].bias == 0.0) ++j;
    if (j == batch.size()) {
      for (; i < old.size(); ++i) {
        OV_TRY(tick());
        out.push_back(old[i]);
      }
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
  biases = std::move(out);
  return {};
}

void Linear::add_term_back(uint32_t idx, double bias) {
  OV_CHECK(biases.empty() || biases.back().idx < idx, "linear terms appended out of order");
  biases.push_back({bias, idx});
}

}  // namespace ov
