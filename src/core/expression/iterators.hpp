// Lazy walks over an expression's variables, terms and variable types.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/expression/expression.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

// Every walk reads the expression in place (it must not change meanwhile), skips coefficients
// equal to 0.0 (a NaN is not zero) and takes no expression lock: the caller holds it.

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
/// `Status` that stops the walk.
template <class Visit>
Status for_each_term_variable(const Expression& expr, Visit&& visit) {
  const auto step = [&](uint32_t idx) -> Status {
    if constexpr (std::is_void_v<decltype(visit(idx))>) {
      visit(idx);
      return {};
    } else {
      return visit(idx);
    }
  };
  for (const OneVarTerm& t : expr.linear.biases) {
    if (t.bias != 0.0) OV_TRY(step(t.idx));
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& t : row.neighborhood) {
        if (t.bias == 0.0) continue;
        OV_TRY(step(row.idx));
        OV_TRY(step(t.idx));
      }
    }
  }
  if (expr.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : expr.higher_order->entries) {
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) OV_TRY(step(idx));
    }
  }
  return {};
}

/// Calls `visit(idx)` for each variable of `expr` not yet in `seen`, in the order of
/// `ExprVariables` (and marks it): the same walk in plain loops, for callers that visit every
/// variable. `visit` returns nothing or a `Status` that stops the walk.
template <class Visit>
Status for_each_new_variable(const Expression& expr, IndexMarks& seen, Visit&& visit) {
  return for_each_term_variable(expr, [&](uint32_t idx) -> Status {
    if (!seen.insert(idx)) return {};
    if constexpr (std::is_void_v<decltype(visit(idx))>) {
      visit(idx);
      return {};
    } else {
      return visit(idx);
    }
  });
}

// Nonzero higher-order entries in map order, each key parsed into handles in key order.
class HigherOrderTermIter {
 public:
  explicit HigherOrderTermIter(const Expression& expr);
  HigherOrderTermIter(const Expression&&) = delete;  // would outlive the expression
  std::optional<ExprTerm> next();

 private:
  const Expression* expr_;
  HigherOrder::Map::const_iterator it_{};  // both stay value-initialized (equal) without a store
  HigherOrder::Map::const_iterator end_{};
};

// Nonzero terms: linear by index, quadratic row by row, higher-order in map order, and last the
// offset (empty variable list) when it is not 0.0.
class ExprTerms {
 public:
  explicit ExprTerms(const Expression& expr) : expr_(&expr), higher_(expr) {}
  ExprTerms(const Expression&&) = delete;  // would outlive the expression
  std::optional<ExprTerm> next();

 private:
  const Expression* expr_;
  int stage_ = 0;
  LinearTerms::const_iterator lin_{};  // set on entering the linear stage
  bool lin_started_ = false;
  QuadraticRows::const_iterator row_{};  // set on entering the quadratic stage
  size_t entry_ = 0;
  HigherOrderTermIter higher_;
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

 private:
  const Expression* expr_;
  QuadraticRows::const_iterator row_;
  size_t entry_ = 0;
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
