// The variable count written in the expression message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/expression/expression.hpp"

namespace ov {

/// Index slots the stores hold (a lower bound for the higher-order ones).
size_t index_slots(const Expression& expr);

// Counts the distinct variables of an expression while a writer meets its indices, which it
// must pass in the order of the general variable walk: nonzero linear terms, then nonzero
// quadratic entries row by row (row index, then entry index), then the factors of nonzero
// higher-order terms in map order. `count` equals `expr.num_variables()`, errors included.
// A table over the environment's indices replaces the general walk's hash set and lookups when
// it costs no more than the `slots` indices; otherwise, or for an index outside it, `count`
// takes the general walk.
class VariableCounter {
 public:
  /// Takes the environment's read lock while the table is built.
  VariableCounter(const Expression& expr, size_t slots);

  void add(uint32_t idx) {
    if (general_) return;
    if (idx >= state_.size()) [[unlikely]] {
      general_ = true;
      return;
    }
    uint8_t& s = state_[idx];
    if (s & kSeen) return;
    s |= kSeen;
    if (s == (kCounted | kSeen)) ++count_;
    if (s == (kAbsent | kSeen) && !missing_) missing_ = idx;
  }
  /// Takes the environment's read lock on the general path. `VariableNotExisting` for a met
  /// index that names no variable.
  [[nodiscard]] Result<size_t> count() const;

 private:
  static constexpr uint8_t kAbsent = 0, kInverted = 1, kCounted = 2, kSeen = 4;
  const Expression& expr_;
  std::vector<uint8_t> state_;
  bool general_ = false;
  size_t count_ = 0;
  std::optional<uint32_t> missing_;  // the first index met that names no variable
};

/// `expr.num_variables()` through a `VariableCounter`.
[[nodiscard]] Result<size_t> count_expression_variables(const Expression& expr);

}  // namespace ov
