// The number slots, comparisons, identity test and texts of `PyVariable`, added to its class
// as a method block of their own.
#include <string>
#include <utility>

#include "io/environment_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

// Gives `PyVariable` its arithmetic, power, negation, comparisons, `is_equal` and str/repr,
// registered as a method block for its class id. The binary slots first try the variable as the
// left operand and then as the right one. They return NotImplemented when neither side is a
// variable paired with an operand that `OpsOther` accepts. Core work runs inside
// `PanicHookScope::run`. Its `Expression` or `PyExprContent` result becomes a Python expression
// through `wrap_result` or `wrap_content`, and errors pass through unchanged.
enum class Op { Add, Sub, Mul };

PyResult<PyRef> wrap_result(PyResult<Expression> result) {
  if (!result) return py_fail(std::move(result).error());
  return wrap_expression(std::move(*result));
}

PyResult<PyRef> wrap_content(PyResult<PyExprContent> result) {
  if (!result) return py_fail(std::move(result).error());
  return PyExpression::wrap(std::move(*result));
}

// x + operand and x * operand (either order), x - operand (forward).
PyResult<PyRef> forward(Op op, const VarRef& x, const OpsOther& operand) {
  // With an expression operand, add and multiply check that x exists and then reuse the content
  // operations, with x as the other operand. Subtraction reads the expression under its lock and
  // builds x minus it.
  if (const auto* e = operand.expr()) {
    switch (op) {
      case Op::Add:
      case Op::Mul: {
        OV_TRY(PanicHookScope::run([&] { return x.check_exists(); }));
        const OpsOther variable{x};
        return wrap_content(op == Op::Add ? content_add(*e, variable) : content_mul(*e, variable));
      }
      case Op::Sub:
        return wrap_result(PanicHookScope::run(
            [&] { return e->read([&](const Expression& source) { return x.sub_expr(source); }); }));
    }
  }
  // Any operand left over is a variable or a number. Every branch below runs inside a single panic
  // scope.
  return wrap_result(PanicHookScope::run([&]() -> Result<Expression> {
    if (const auto* y = operand.var()) {
      switch (op) {
        case Op::Add: {
          OV_TRY(x.check_exists());
          OV_TRY(check_same_environment(x.env(), y->env()));
          OV_TRY(x.check_exists());
          OV_TRY(y->check_exists());
          // The result has offset 0 and a coefficient of 1.0 on each of x and y, and is built only
          // after the environments and both variables pass their checks.
          Expression result(x.env());
          result.linear.add_term(x.idx(), 1.0);
          result.linear.add_term(y->idx(), 1.0);
          return result;
        }
        case Op::Sub:
          return x.sub_var(*y);
        case Op::Mul:
          OV_TRY(x.check_exists());
          return x.mul_var(*y);
      }
    }
    // Neither an expression nor a variable, so the operand is a number. Multiplication goes to
    // `mul_scalar`. For x + 3 the offset is 3, and for x - 3 it is -3. Writing `0.0 - c` makes x -
    // 0 get offset +0.0 rather than the -0.0 that `-c` would give.
    const double c = *operand.num();
    if (op == Op::Mul) return x.mul_scalar(c);
    OV_TRY(x.check_exists());
    Expression result(x.env(), op == Op::Add ? c : 0.0 - c);
    result.linear.add_term(x.idx(), 1.0);
    return result;
  }));
}

// operand - x: -x, then the operand added.
PyResult<PyRef> reflected_sub(const VarRef& x, const OpsOther& operand) {
  // 5 - x is built as (-x) + 5, so the same `content_add` handles a number, variable or expression
  // on the left.
  Expression negated = OV_TRY(PanicHookScope::run([&] { return x.neg(); }));
  return wrap_content(content_add(PyExprContent::make(std::move(negated)), operand));
}

template <Op kOp>
PyResult<PyRef> binary(PyObject* left, PyObject* right) {
  // With two variables the left branch answers, so in x - y x is the minuend. The right branch
  // flips only subtraction, because add and multiply commute.
  if (PyVariable::is_instance(left)) {
    if (auto x = try_clone_payload<PyVariable>(left)) {
      if (auto operand = OpsOther::try_extract(right)) return forward(kOp, *x, *operand);
    }
  }
  if (PyVariable::is_instance(right)) {
    if (auto x = try_clone_payload<PyVariable>(right)) {
      if (auto operand = OpsOther::try_extract(left)) {
        if constexpr (kOp == Op::Sub) {
          return reflected_sub(*x, *operand);
        } else {
          return forward(kOp, *x, *operand);
        }
      }
    }
  }
  // NotImplemented lets Python try the other operand's slot, or raise its own TypeError.
  return not_implemented();
}

PyResult<PyRef> negative(PyObject* self) {
  // The shared borrow lives in `borrow` until return, because `x` refers into the payload.
  auto borrow = OV_TRY(PyVariable::borrow(self));
  const VarRef& x = PyVariable::payload(self);
  return wrap_result(PanicHookScope::run([&] { return x.neg(); }));
}

PyResult<PyRef> power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  if (!PyVariable::is_instance(self)) return not_implemented();
  // A modulo that is not None and not an int64 gives NotImplemented, with its conversion error
  // cleared. An int64 modulo is refused only after x is known to exist.
  bool has_modulo = modulo != nullptr && modulo != Py_None;
  if (has_modulo) {
    if (!extract_int64(modulo)) {
      PyErr_Clear();
      return not_implemented();
    }
  }
  auto borrow = OV_TRY(PyVariable::borrow(self));
  const VarRef& x = PyVariable::payload(self);
  OV_TRY(PanicHookScope::run([&] { return x.check_exists(); }));
  if (has_modulo) return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  // The exponent must be an int64 and not negative. For example, x ** 2 passes count 2 to `pow`,
  // and x ** -1 fails in `extract_non_negative`.
  int64_t n = OV_TRY(extract_int64(exponent));
  uint64_t count = OV_TRY(extract_non_negative(n));
  return wrap_result(PanicHookScope::run([&] { return x.pow(count); }));
}

PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  const std::optional<Comparator> comparator = comparator_of(op);
  if (!comparator) return not_implemented();
  auto borrow = OV_TRY(PyVariable::borrow(self));
  // `other` may be a plain operand or a tuple carrying a name, and the name is passed on to the
  // new constraint.
  auto right = OtherOrTuple::try_extract(other);
  if (!right) return not_implemented();
  // Only == between two variables is refused. x <= y and the other comparators still build a
  // constraint.
  if (*comparator == Comparator::Eq && right->operand.var() != nullptr) {
    return py_fail_fixed(PyExc::OrvelaError,
                         "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
  }
  ConstraintHandle constraint = OV_TRY(constraint_from_operands(
      OpsOther{PyVariable::payload(self)}, std::move(right->operand), *comparator, std::move(right->name)));
  return PyConstraint::wrap(std::move(constraint));
}

constexpr const char* kOtherName[] = {"other"};
// `other` is the single parameter: it is required, none of it is positional-only, and so it may
// also be passed by keyword.
constexpr ParameterDescription kIsEqual{"is_equal", "PyVariable", kOtherName, 0, 1};

PyResult<PyRef> is_equal(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  VarRef other = OV_TRY(args.get(0, &PyVariable::extract));
  const VarRef& x = PyVariable::payload(self);
  bool equal = OV_TRY(PanicHookScope::run(
      [&] { return x.idx() == other.idx() && Environment::equal_contents(x.env(), other.env()); }));
  return boolean(equal);
}

template <bool kRepr>
PyResult<PyRef> text(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  const VarRef& x = PyVariable::payload(self);
  // The variable must still exist before any text is written. str and repr share the display
  // options and differ only in the formatter.
  std::string out = OV_TRY(PanicHookScope::run([&]() -> Result<std::string> {
    OV_TRY(x.check_exists());
    std::string text;
    if constexpr (kRepr) {
      fmt_repr(text, x, PyFmtOpts::display());
    } else {
      fmt_display(text, x, PyFmtOpts::display());
    }
    return text;
  }));
  return make_str(out);
}

const MethodDef kDefs[] = {
    method_fastcall("is_equal", &fastcall_entry<kIsEqual, &is_equal>, "is_equal($self, other)\n--\n\n"),
};
// Each slot function is cast to void*, as PyType_Slot requires.
const PyType_Slot kSlots[] = {
    {Py_nb_add, reinterpret_cast<void*>(&object_entry<&binary<Op::Add>, PyObject*, PyObject*>)},
    {Py_nb_subtract, reinterpret_cast<void*>(&object_entry<&binary<Op::Sub>, PyObject*, PyObject*>)},
    {Py_nb_multiply, reinterpret_cast<void*>(&object_entry<&binary<Op::Mul>, PyObject*, PyObject*>)},
    {Py_nb_power,
     reinterpret_cast<void*>(&object_entry<&power, PyObject*, PyObject*, PyObject*>)},
    {Py_nb_negative, reinterpret_cast<void*>(&object_entry<&negative, PyObject*>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text<false>, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&text<true>, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyVariable, kBlock);

}  // namespace ov::py
