// `PyExpression`: the Python class around a `PyExprContent`, its extractor and its makers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "python/expression/expr_content.hpp"
#include "python/expression/expr_slot.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct PyExpression : PyClass<PyExpression, ClassId::PyExpression, PyExprContent, ExprSlot> {
  static constexpr const char* kCapsuleExpr = "builtins.capsule.PyExprContent.Expr";
  static constexpr const char* kCapsuleModel = "builtins.capsule.PyExprContent.Model";
  // Operators make and drop one per step of a building loop.
  static constexpr size_t kFreeList = 64;

  /// The content (another reference to the same core object, nothing copied or locked) of a
  /// `PyExpression` (or subclass) not held exclusively right now, or of the one in the
  /// object's `_expr`; TypeError "Expected (Py)Expression" otherwise.
  static PyResult<PyExprContent> extract(PyObject* object);
  // `wrap(PyExprContent)` (inherited) makes a new `PyExpression` of the base class; a model's
  // objective view is `wrap(PyExprContent(model_handle))`.
  /// A new `PyExpression` holding `small` by value (in a new core object on the free-threaded
  /// build, where another thread could read the object while it is being stored).
  static PyResult<PyRef> wrap_small(SmallExpr small);
  /// The expression an object of exactly this class holds by value, or null. With the GIL held
  /// it stays as it is until the caller runs Python code or returns to the interpreter; then any
  /// body of the object, under a shared borrow too, may store it in a core object. So readers
  /// copy what they need of it first, and a borrow would not keep it.
  static const SmallExpr* small_of(PyObject* object) noexcept {
    return Py_IS_TYPE(object, type_object_or_panic()) ? storage(object).small() : nullptr;
  }

  static void define(ClassBuilder<PyExpression>& c);
};

template <>
struct FromPy<PyExprContent> : ExtractVia<&PyExpression::extract> {};
template <>
struct ToPy<PyExprContent> : WrapAs<PyExpression> {};
/// Each item of a sequence as an expression content, in iteration order (the sequence rules of
/// `extract_sequence`, "Expected (Py)Expression" for an item).
PyResult<std::vector<PyExprContent>> extract_expression_sequence(PyObject* object);
template <>
struct FromPy<std::vector<PyExprContent>> : ExtractVia<&extract_expression_sequence> {};

/// A new expression as a new `PyExpression` holding it in a new core object.
template <>
struct ToPy<Expression> {
  static PyResult<PyRef> convert(Expression&& expr) {
    return PyExpression::wrap(PyExprContent::make(std::move(expr)));
  }
};

/// A built expression as a new `PyExpression`, or the core error that building it met.
inline PyResult<PyRef> wrap_expression(Result<Expression>&& built) {
  if (!built) [[unlikely]]
    return py_fail(into_py_err(built.error()));
  return ToPy<Expression>::convert(std::move(*built));
}

/// Parameter converter form of `PyExpression::extract`, for `Arguments::get`.
inline PyResult<PyExprContent> extract_expression(PyObject* object) {
  return PyExpression::extract(object);
}

/// A new `PyExpression` holding `expr` in a new core object.
inline PyResult<PyRef> wrap_expression(Expression&& expr) {
  return PyExpression::wrap(PyExprContent::make(std::move(expr)));
}

}  // namespace ov::py
