// An expression's terms taken out as lists, and its store tests: nonzero coefficients only. Each
// list is complete on return, so the caller may release the expression's lock before using it.
#pragma once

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
