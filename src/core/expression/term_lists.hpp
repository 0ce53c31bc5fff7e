// An expression's terms taken out as lists, and its store tests: nonzero coefficients only. Each
// list is complete on return, so the caller may release the expression's lock before using it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"
#include "core/expression/iterators.hpp"

namespace ov {

// A list of millions of terms takes a second to make: each list asks the interrupt hook as it
// grows and fails with `Interrupted` when asked to stop.

/// Every nonzero term in `ExprTerms` order, the offset last (when not 0.0).
[[nodiscard]] Result<std::vector<ExprTerm>> term_list(const Expression& expr);

/// `term_list` as flat lists of indices and coefficients: a handle for each factor is made only
/// when a term is read, and the lists are freed at once.
struct FlatTermList {
  std::vector<uint32_t> factors;  // of every term, one after the other
  std::vector<size_t> ends;       // by term: the end of its factors in `factors`
  std::vector<double> coefficients;

  size_t size() const noexcept { return coefficients.size(); }
  std::span<const uint32_t> factors_of(size_t k) const noexcept {
    const size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::span(factors).subspan(begin, ends[k] - begin);
  }
  /// Term `k`, its variables of `env`.
  ExprTerm term(size_t k, const EnvHandle& env) const;
};
[[nodiscard]] Result<FlatTermList> flat_term_list(const Expression& expr);
/// The distinct variables in `ExprVariables` order, InvertedBinary ones included.
[[nodiscard]] Result<std::vector<VarRef>> variable_list(const Expression& expr);
/// The nonzero linear terms by index.
[[nodiscard]] Result<std::vector<std::pair<VarRef, double>>> linear_term_list(
    const Expression& expr);
/// The nonzero quadratic entries row by row.
[[nodiscard]] Result<std::vector<QuadraticTermIter::Item>> quadratic_term_list(
    const Expression& expr);
/// The nonzero higher-order entries in map order.
[[nodiscard]] Result<std::vector<ExprTerm>> higher_order_term_list(const Expression& expr);

/// Whether a quadratic store is present and holds a nonzero coefficient.
bool has_nonzero_quadratic(const Expression& expr) noexcept;
/// Whether a higher-order store is present and holds a nonzero coefficient.
bool has_nonzero_higher_order(const Expression& expr) noexcept;

}  // namespace ov
