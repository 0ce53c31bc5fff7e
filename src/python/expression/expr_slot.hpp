// `ExprSlot`: what a `PyExpression` object holds, its source, or an expression of one term kept by
// value (`c * x`, `x * y`, `c * x * y`) until something needs it as a source.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>

#include "core/ops/single_term.hpp"
#include "python/expression/expr_content.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// The variables are exact `PyVariable` objects, whose handles never change.
struct SmallExpr {
  PyRef first;   // the linear term's variable, or the entry's row variable
  PyRef second;  // null for a linear form, else the entry's column variable
  double offset;
  double bias;

  /// `form * x`.
  static SmallExpr linear(PyRef x, const LinearForm& form) {
    return SmallExpr{std::move(x), PyRef(), form.offset, form.bias};
  }
  /// The entry `form` over the variables `x` and `y` (either order).
  static SmallExpr entry(PyRef x, PyRef y, const EntryForm& form);

  bool is_linear() const noexcept { return !second; }
  const VarRef& first_var() const noexcept;
  LinearForm linear_form() const noexcept { return {offset, bias}; }
  /// The entry form; only for an entry.
  EntryForm entry_form() const noexcept;
  /// The expression, as the operation that made the form builds it.
  Expression build() const;
};

class ExprSlot {
 public:
  ExprSlot(PyExprContent content) noexcept : state_(std::move(content)) {}  // NOLINT: a source
  explicit ExprSlot(SmallExpr small) noexcept : state_(std::move(small)) {}

  /// The expression held by value, or null.
  const SmallExpr* small() const noexcept { return std::get_if<SmallExpr>(&state_); }
  /// The source. An expression held by value is first stored in a new core object, which the
  /// slot keeps from then on: the one place where that happens.
  PyExprContent& payload();

 private:
  std::variant<PyExprContent, SmallExpr> state_;
};

}  // namespace ov::py
