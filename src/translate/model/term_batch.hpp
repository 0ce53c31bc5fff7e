// Terms of an expression collected one by one and stored in one go, as if added in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"

namespace ov {

// The readers build expressions as sums of terms. Adding each term with
// `Expression::add_assign` shifts a sorted store per term; collected here and sorted stably once,
// the stores come out bit for bit the same: sums per variable or pair in the order added, zero
// coefficients skipped, sums that cancel kept, and store presence as `add_assign` leaves it.
class TermBatch {
 public:
  void clear() noexcept;

  /// As adding an expression with that constant and no terms.
  void add_constant(double value) noexcept { offset_ += value; }
  /// As adding an expression with one linear term.
  void add_linear(uint32_t idx, double coefficient) { linear_.push_back({coefficient, idx}); }
  /// As adding an expression with one quadratic entry, in either order of the pair.
  void add_quadratic(uint32_t i, uint32_t j, double coefficient);
  /// As `Expression::add_assign` of `term` (which must be on the batch's environment), stepping
  /// `poll` per term; `Interrupted` when it asks to stop, with some of the terms added. The
  /// first higher-order store is taken from `term`, not copied.
  [[nodiscard]] Status add_expression(Expression&& term, InterruptPoll& poll);

  /// The sum of everything added, on `env`, sorted and stored between steps of `poll` (a row of
  /// millions of terms takes a second to sort); `Interrupted` when it asks to stop. Either way
  /// the batch is left cleared for reuse.
  [[nodiscard]] Result<Expression> take(EnvHandle env, InterruptPoll& poll);

 private:
  struct Pair {
    uint32_t row;
    uint32_t col;
    double coefficient;
    // Copied with the first quadratic store: kept even when zero.
    bool keep;
  };
  void push_pair(uint32_t i, uint32_t j, double coefficient, bool keep);
  [[nodiscard]] Result<Expression> build(EnvHandle env, InterruptPoll& poll);

  double offset_ = 0.0;
  std::vector<OneVarTerm> linear_;
  std::vector<Pair> quadratic_;
  bool quadratic_present_ = false;
  std::optional<HigherOrder> higher_order_;
};

}  // namespace ov
