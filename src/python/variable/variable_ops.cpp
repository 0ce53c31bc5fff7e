// The number slots, comparisons, identity test and texts of `PyVariable`.
#include <optional>
#include <string>
#include <utility>

#include "core/ops/operand_arithmetic.hpp"
#include "core/ops/single_term.hpp"
#include "io/environment_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/variable_bodies.hpp"

namespace ov::py::variable_body {

namespace {

using Forward = Result<Expression> (*)(const VarRef&, const Operand&);

// `x op operand` when either side is a variable x (the left one first); `reflected` computes
// `operand op x` for a variable on the right. NotImplemented when no side takes the other.
template <Forward kForward, Forward kReflected>
PyResult<PyRef> binary(PyObject* left, PyObject* right) {
  // `c * x`: a float on the left skips the subtype walk that refusing it as a variable costs.
  if (!PyFloat_CheckExact(left)) {
    if (auto x = try_clone_payload<PyVariable>(left)) {
      if (auto operand = OV_TRY(OpsOther::try_extract(right)))
        return wrap_expression(kForward(*x, *operand));
    }
  }
  if (auto x = try_clone_payload<PyVariable>(right)) {
    if (auto operand = OV_TRY(OpsOther::try_extract(left)))
      return wrap_expression(kReflected(*x, *operand));
  }
  return not_implemented();
}

// An exact float or int as `OpsOther` reads it; nullopt (error cleared) for anything else.
[[maybe_unused]] std::optional<double> plain_number(PyObject* object) {
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  if (!PyLong_CheckExact(object)) return std::nullopt;
  const double value = PyLong_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return value;
}

// `c * x`, `x * c` and `x * y` as expressions held by value when they are of one term; nullopt
// for anything else and for any failure, which the general route then reports.
std::optional<PyResult<PyRef>> small_product([[maybe_unused]] PyObject* left,
                                             [[maybe_unused]] PyObject* right) {
#ifdef Py_GIL_DISABLED
  return std::nullopt;
#else
  const VarRef* x = PyVariable::in_place(left);
  const VarRef* y = PyVariable::in_place(right);
  if (x != nullptr && y != nullptr) {
    if (auto form = entry_product(*x, *y)) {
      return PyExpression::wrap_small(
          SmallExpr::entry(PyRef::borrow(left), PyRef::borrow(right), *form));
    }
    return std::nullopt;
  }
  PyObject* variable = x != nullptr ? left : right;
  const VarRef* v = x != nullptr ? x : y;
  if (v == nullptr) return std::nullopt;
  const std::optional<double> c = plain_number(x != nullptr ? right : left);
  if (!c || !v->check_exists()) return std::nullopt;
  return PyExpression::wrap_small(
      SmallExpr::linear(PyRef::borrow(variable), LinearForm::scaled(*c)));
#endif
}

template <bool kRepr>
Result<std::string> text(const VarRef& x) {
  OV_TRY(x.check_exists());
  std::string text;
  if constexpr (kRepr) {
    fmt_repr(text, x, PyFmtOpts::display());
  } else {
    fmt_display(text, x, PyFmtOpts::display());
  }
  return text;
}

}  // namespace

PyResult<PyRef> add(PyObject* left, PyObject* right) {
  return binary<&variable_add, &variable_add>(left, right);
}

PyResult<PyRef> subtract(PyObject* left, PyObject* right) {
  return binary<&variable_sub, &variable_rsub>(left, right);
}

PyResult<PyRef> multiply(PyObject* left, PyObject* right) {
  if (auto small = small_product(left, right)) return std::move(*small);
  return binary<&variable_mul, &variable_mul>(left, right);
}

PyResult<PyRef> power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  if (!PyVariable::is_instance(self)) return not_implemented();
  bool has_modulo = modulo != nullptr && modulo != Py_None;
  if (has_modulo) {
    auto m = extract_int64(modulo);
    if (!m) {
      OV_TRY(propagate_stop(m));
      return not_implemented();
    }
  }
  auto borrow = OV_TRY(PyVariable::borrow(self));
  const VarRef& x = PyVariable::payload(self);
  OV_TRY(as_py_result(x.check_exists()));
  if (has_modulo)
    return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  int64_t n = OV_TRY(extract_int64(exponent));
  uint64_t count = OV_TRY(extract_non_negative(n));
  return wrap_expression(x.pow(count));
}

Result<Expression> negative(const VarRef& x) { return x.neg(); }

PyResult<PyRef> richcompare(Ref<PyVariable> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  const std::optional<Comparator> comparator = comparator_of(op);
  if (!comparator) return not_implemented();
  auto right = OV_TRY(OtherOrTuple::try_extract(other));
  if (!right) return not_implemented();
  if (*comparator == Comparator::Eq && right->operand.var() != nullptr) {
    return py_fail_fixed(PyExc::OrvelaError,
                         "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
  }
  ConstraintHandle constraint = OV_TRY(constraint_from_operands(
      OpsOther{self.payload}, std::move(right->operand), *comparator, std::move(right->name)));
  return PyConstraint::wrap(std::move(constraint));
}

Result<bool> is_equal(const VarRef& x, VarRef other) {
  if (x.idx() != other.idx()) return false;
  InterruptPoll poll;
  return Environment::equal_contents(x.env(), other.env(), poll);
}

Result<std::string> str(const VarRef& x) { return text<false>(x); }
Result<std::string> repr(const VarRef& x) { return text<true>(x); }

}  // namespace ov::py::variable_body
