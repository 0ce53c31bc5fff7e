// Lazy walks over an expression's variables, terms and variable types.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/expression/expression.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

// Every walk reads the expression in place (it must not change meanwhile), skips coefficients
// equal to 0.0 (a NaN is not zero) and takes no expression lock: the caller holds it.

// A poll of a walk's own, stepped per stored zero it skips: a store of millions of cancelled
// terms is otherwise crossed between two items with no poll. A walk whose end was a stop tells it
// by its `status()`.
class ZeroSkips {
 public:
  /// One zero skipped; false once the poll asks to stop.
  bool skip() {
    if (status_) status_ = poll_.step();
    return status_.has_value();
  }
  const Status& status() const noexcept { return status_; }

 private:
  InterruptPoll poll_;
  Status status_;
};

// One term: its variables (sharing the expression's environment handle) and its coefficient.
struct ExprTerm {
  std::vector<VarRef> variables;
  double coefficient;
};

// Distinct variables in order of first appearance: linear terms, then quadratic entries row by
// row (row index, then entry index), then higher-order keys in map order.
class ExprVariables {
 public:
  explicit ExprVariables(const Expression& expr) : expr_(&expr) {}
  ExprVariables(const Expression&&) = delete;  // would outlive the expression

  /// The next index; InvertedBinary variables included.
  std::optional<uint32_t> next_idx();
  /// The next handle; InvertedBinary variables included.
  std::optional<VarRef> next();
  /// The next handle, InvertedBinary variables skipped (their type read under the environment's
  /// read lock; `VariableNotExisting` for a variable no longer registered).
  [[nodiscard]] Result<std::optional<VarRef>> next_ref();
  /// The same walk as `next_ref`, for the LP writer and the type walks.
  [[nodiscard]] Result<std::optional<VarRef>> next_ref_lp();
  /// Whether another variable exists (consumes it).
  bool advance() { return next_idx().has_value(); }

 private:
  std::optional<uint32_t> next_candidate();

  const Expression* expr_;
  int stage_ = 0;
  LinearTerms::const_iterator lin_{};  // set on entering the linear stage
  bool lin_started_ = false;
  QuadraticRows::const_iterator row_{};  // set on entering the quadratic stage
  size_t entry_ = 0;
  std::optional<uint32_t> pending_;
  std::optional<HigherOrder::Map::const_iterator> ho_it_;
  std::vector<uint32_t> ho_indices_;
  size_t ho_pos_ = 0;
  IndexMarks seen_;
};

/// Calls `visit(idx)` for every variable of every nonzero term, repeats included, in the order
/// of `ExprVariables`: linear terms by index, quadratic entries row by row (the row's variable,
/// then the entry's), then higher-order keys in map order. `visit` returns nothing or a
/// `Status` that stops the walk. Stored zeros are stepped over with `zeros` (`Interrupted` when
/// it asks to stop); `visit` steps the caller's poll.
template <class Visit>
Status for_each_term_variable(const Expression& expr, Visit&& visit, InterruptPoll& zeros) {
  const auto step = [&](uint32_t idx) -> Status {
    if constexpr (std::is_void_v<decltype(visit(idx))>) {
      visit(idx);
      return {};
    } else {
      return visit(idx);
    }
  };
  for (const OneVarTerm& t : expr.linear.biases) {
    if (t.bias == 0.0) [[unlikely]] {
      OV_TRY(zeros.step());
      continue;
    }
    OV_TRY(step(t.idx));
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      OV_TRY(zeros.step());  // rows may be left without entries
      for (const OneVarTerm& t : row.neighborhood) {
        if (t.bias == 0.0) [[unlikely]] {
          OV_TRY(zeros.step());
          continue;
        }
        OV_TRY(step(row.idx));
        OV_TRY(step(t.idx));
      }
    }
  }
  if (expr.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : expr.higher_order->entries) {
      if (c == 0.0) [[unlikely]] {
        OV_TRY(zeros.step());
        continue;
      }
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) OV_TRY(step(idx));
    }
  }
  return {};
}

/// `for_each_term_variable` stepping a poll of its own over stored zeros.
template <class Visit>
Status for_each_term_variable(const Expression& expr, Visit&& visit) {
  InterruptPoll zeros;
  return for_each_term_variable(expr, std::forward<Visit>(visit), zeros);
}

/// Calls `visit(idx)` for each variable of `expr` not yet in `seen`, in the order of
/// `ExprVariables` (and marks it): the same walk in plain loops, for callers that visit every
/// variable. `visit` returns nothing or a `Status` that stops the walk; only `visit` stops it
/// (stored zeros are stepped over without a poll).
template <class Visit>
Status for_each_new_variable(const Expression& expr, IndexMarks& seen, Visit&& visit) {
  InterruptPoll never = InterruptPoll::never();
  return for_each_term_variable(
      expr,
      [&](uint32_t idx) -> Status {
        if (!seen.insert(idx)) return {};
        if constexpr (std::is_void_v<decltype(visit(idx))>) {
          visit(idx);
          return {};
        } else {
          return visit(idx);
        }
      },
      never);
}

// Nonzero higher-order entries in map order, each key parsed into handles in key order.
class HigherOrderTermIter {
 public:
  explicit HigherOrderTermIter(const Expression& expr);
  HigherOrderTermIter(const Expression&&) = delete;  // would outlive the expression
  std::optional<ExprTerm> next();
  /// `Interrupted` when the walk ended on a stop.
  const Status& status() const noexcept { return zeros_.status(); }

 private:
  const Expression* expr_;
  HigherOrder::Map::const_iterator it_{};  // both stay value-initialized (equal) without a store
  HigherOrder::Map::const_iterator end_{};
  ZeroSkips zeros_;
};

// Nonzero terms: linear by index, quadratic row by row, higher-order in map order, and last the
// offset (empty variable list) when it is not 0.0.
class ExprTerms {
 public:
  explicit ExprTerms(const Expression& expr) : expr_(&expr), higher_(expr) {}
  ExprTerms(const Expression&&) = delete;  // would outlive the expression
  std::optional<ExprTerm> next();
  /// `Interrupted` when the walk ended on a stop.
  const Status& status() const noexcept {
    return zeros_.status() ? higher_.status() : zeros_.status();
  }

 private:
  const Expression* expr_;
  int stage_ = 0;
  LinearTerms::const_iterator lin_{};  // set on entering the linear stage
  bool lin_started_ = false;
  QuadraticRows::const_iterator row_{};  // set on entering the quadratic stage
  size_t entry_ = 0;
  HigherOrderTermIter higher_;
  ZeroSkips zeros_;
};

// Nonzero quadratic entries row by row; `first` is the row (smaller) index.
class QuadraticTermIter {
 public:
  struct Item {
    VarRef first;
    VarRef second;
    double coefficient;
  };
  explicit QuadraticTermIter(const Expression& expr)
      : expr_(&expr),
        row_(expr.quadratic ? expr.quadratic->adj.begin() : QuadraticRows::const_iterator{}) {}
  QuadraticTermIter(const Expression&&) = delete;  // would outlive the expression
  std::optional<Item> next();
  /// `Interrupted` when the walk ended on a stop.
  const Status& status() const noexcept { return zeros_.status(); }

 private:
  const Expression* expr_;
  QuadraticRows::const_iterator row_;
  size_t entry_ = 0;
  ZeroSkips zeros_;
};

// Distinct types of the variables, InvertedBinary never yielded.
class ExprVtypes {
 public:
  explicit ExprVtypes(const Expression& expr) : variables_(expr) {}
  ExprVtypes(const Expression&&) = delete;  // would outlive the expression
  /// `VariableNotExisting` for a variable no longer registered.
  [[nodiscard]] Result<std::optional<Vtype>> next();

 private:
  ExprVariables variables_;
  unsigned seen_ = 0;
};

}  // namespace ov
