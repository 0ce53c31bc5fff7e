// The term classes (`PyConstant`, `PyLinear`, `PyQuadratic`, `PyHigherOrder`) that name the
// variables of one term, and `PyExpressionIterator` over a snapshot of an expression's terms.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>
#include <vector>

#include "core/environment/var_ref.hpp"
#include "core/expression/iterators.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct QuadraticFactors {
  VarRef a;
  VarRef b;
};

struct PyConstant : PyClass<PyConstant, ClassId::PyConstant, std::monostate> {
  static void define(ClassBuilder<PyConstant>& c);
};
struct PyLinear : PyClass<PyLinear, ClassId::PyLinear, VarRef> {
  static void define(ClassBuilder<PyLinear>& c);
};
struct PyQuadratic : PyClass<PyQuadratic, ClassId::PyQuadratic, QuadraticFactors> {
  static void define(ClassBuilder<PyQuadratic>& c);
};
struct PyHigherOrder : PyClass<PyHigherOrder, ClassId::PyHigherOrder, std::vector<VarRef>> {
  static void define(ClassBuilder<PyHigherOrder>& c);
};

// A snapshot of a term list and the position of the next item; advanced under an exclusive
// borrow.
struct TermSnapshot {
  std::vector<ExprTerm> items;
  size_t position = 0;
};
struct PyExpressionIterator
    : PyClass<PyExpressionIterator, ClassId::PyExpressionIterator, TermSnapshot> {
  static void define(ClassBuilder<PyExpressionIterator>& c);
};

template <>
struct ToPy<TermSnapshot> : WrapAs<PyExpressionIterator> {};

/// The term object of a term with these variables: `PyConstant` for none, `PyLinear` for one,
/// `PyQuadratic` for two, `PyHigherOrder` for more (in the given order).
PyResult<PyRef> make_term_object(std::vector<VarRef> variables);

}  // namespace ov::py
