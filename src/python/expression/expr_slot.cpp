// Expressions held by value: their variables and their expressions.
#include "python/expression/expr_slot.hpp"

#include <utility>

#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

SmallExpr SmallExpr::entry(PyRef x, PyRef y, const EntryForm& form) {
  // Puts the row variable first: with form.row 3, x at index 5 and y at index 3, the two are
  // swapped so first refers to index 3.
  if (PyVariable::payload(x.get()).idx() != form.row) std::swap(x, y);
  return SmallExpr{std::move(x), std::move(y), form.offset, form.bias};
}

const VarRef& SmallExpr::first_var() const noexcept { return PyVariable::payload(first.get()); }

EntryForm SmallExpr::entry_form() const noexcept {
  return EntryForm{first_var().idx(), PyVariable::payload(second.get()).idx(), offset, bias};
}

Expression SmallExpr::build() const {
  if (is_linear()) return linear_form().build(first_var());
  return entry_form().build(first_var().env());
}

// Free-threaded builds store the expression in a shared source at once; other builds keep it by
// value and build it at the first payload() call.
PyResult<PyRef> PyExpression::wrap_small(SmallExpr small) {
#ifdef Py_GIL_DISABLED
  return wrap(PyExprContent::make(small.build()));
#else
  return wrap(ExprSlot(std::move(small)));
#endif
}

// The first call replaces the small form with the built source, so later calls return that same
// content and the variable references are released.
PyExprContent& ExprSlot::payload() {
  if (const SmallExpr* small = this->small()) {
    PyExprContent content = PyExprContent::make(small->build());
    state_ = std::move(content);
  }
  return std::get<PyExprContent>(state_);
}

}  // namespace ov::py
