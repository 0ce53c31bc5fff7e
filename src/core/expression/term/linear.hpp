// The linear store: one coefficient per variable index, sorted by index.
#pragma once

#include <span>

#include "base/error.hpp"
#include "base/interrupt.hpp"

#include "core/expression/term/linear_terms.hpp"

namespace ov {

struct Linear {
  LinearTerms biases;

  /// The stored bias of `idx`, 0.0 when absent.
  double get(uint32_t idx) const noexcept { return biases.get(idx); }

  /// Adds `bias` to the term of `idx`: a zero bias (either sign) does nothing; a sum reaching
  /// 0.0 stays stored. Ascending indices append; others shift at most one chunk. Strong
  /// guarantee if an allocation fails.
  void add_term(uint32_t idx, double bias);

  /// The same as `add_term` for each term in order, bit for bit; a large batch is sorted
  /// stably and merged in one pass instead of inserting term by term. Strong guarantee: a
  /// failed allocation leaves the store as it was (also for `add_sorted_terms`).
  void add_terms(std::span<const OneVarTerm> batch);

  /// `add_terms` for a batch already ascending by index (repeats allowed); no sort.
  void add_sorted_terms(std::span<const OneVarTerm> batch);
  /// `add_sorted_terms` stepping `poll` (a large batch takes a while to merge); `Interrupted`
  /// when it asks to stop, with the store as it was.
  [[nodiscard]] Status add_sorted_terms(std::span<const OneVarTerm> batch, InterruptPoll& poll);

  /// Appends a term as given (stored zeros included) for readers of already ordered data; panics
  /// when `idx` is not above every stored index.
  void add_term_back(uint32_t idx, double bias);
};

}  // namespace ov
