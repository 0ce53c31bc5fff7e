// The binary and unary number slots of `PyExpression`: +, -, *, ** and unary minus, each
// building a new expression.
#include <optional>
#include <utility>

#include "core/ops/operand_arithmetic.hpp"
#include "python/expression/expression_bodies.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract.hpp"

namespace ov::py::expression_body {

namespace {

using Build = Result<Expression> (*)(const ExprSource&, const Operand&);

// One half of a binary slot: `self` is the expression, `other` the operand; nullopt when this
// half declines (not an expression, held exclusively, or an operand it does not take).
template <Build kBuild>
std::optional<PyResult<PyRef>> half(PyObject* self, PyObject* other) {
  if (!PyExpression::is_instance(self)) return std::nullopt;
  auto borrow = PyExpression::borrow(self);
  if (!borrow) return std::nullopt;
  auto operand = OpsOther::try_extract(other);
  if (!operand) return std::nullopt;
  return wrap_expression(kBuild(PyExpression::payload(self), *operand));
}

// `left op right` with the expression on the left (`kForward`) or, failing that, on the right
// (`kReflected`); NotImplemented when neither half takes the other operand.
template <Build kForward, Build kReflected>
PyResult<PyRef> binary(PyObject* left, PyObject* right) {
  if (auto forward = half<kForward>(left, right)) return std::move(*forward);
  if (auto reflected = half<kReflected>(right, left)) return std::move(*reflected);
  return not_implemented();
}

// An integer exponent or modulo; nullopt (error cleared) for anything else.
std::optional<int64_t> quiet_int64(PyObject* object) {
  auto value = extract_int64(object);
  if (value) return *value;
  PyErr_Clear();
  return std::nullopt;
}

}  // namespace

PyResult<PyRef> add(PyObject* left, PyObject* right) {
  return binary<&source_add, &source_add>(left, right);
}

PyResult<PyRef> subtract(PyObject* left, PyObject* right) {
  return binary<&source_sub, &source_rsub>(left, right);
}

PyResult<PyRef> multiply(PyObject* left, PyObject* right) {
  return binary<&source_mul, &source_mul>(left, right);
}

Expression negative(const PyExprContent& source) { return source_neg(source); }

PyResult<PyRef> power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  if (!PyExpression::is_instance(self)) return not_implemented();
  auto borrow = PyExpression::borrow_mut(self);
  if (!borrow) return not_implemented();
  auto n = quiet_int64(exponent);
  if (!n) return not_implemented();
  if (modulo != Py_None) {
    if (!quiet_int64(modulo)) return not_implemented();
    return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  }
  uint64_t count = OV_TRY(extract_non_negative(*n));
  return wrap_expression(source_pow(PyExpression::payload(self), count));
}

}  // namespace ov::py::expression_body
