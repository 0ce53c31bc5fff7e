// The in-place number slots of `PyExpression` (+=, -=, *=, **=): the source is edited where it
// lies, under its holder's write lock, and the same object is returned.
#include <utility>

#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "core/expression/variable_check.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {


Status add_variable(const PyExprContent& target, const VarRef& v, double sign) {
  return target.write([&](Expression& t) -> Status {
    OV_TRY(check_variable_of(t.environment, v));
    t.linear.add_term(v.idx(), sign);
    return {};
  });
}

Status add_into(const PyExprContent& target, const OpsOther& operand, double sign) {
  if (const auto* f = operand.expr()) {
    if (sign < 0.0) {
      // Negated out of the target's lock: a view of the target itself is read as it was.
      Expression negated = f->to_expression().neg();
      return target.write([&](Expression& t) { return t.add_assign(negated); });
    }
    return write_with_read(target, *f, [](Expression& t, const Expression& o) { return t.add_assign(o); });
  }
  if (const auto* v = operand.var()) return add_variable(target, *v, sign);
  const double c = *operand.num();
  return target.write([&](Expression& t) -> Status {
    t.offset = sign > 0.0 ? t.offset + c : t.offset - c;
    return {};
  });
}

Status mul_into(const PyExprContent& target, const OpsOther& operand) {
  if (const auto* f = operand.expr()) {
    return write_with_read(target, *f, [](Expression& t, const Expression& o) { return t.mul_assign(o); });
  }
  if (const auto* v = operand.var()) {
    return target.write([&](Expression& t) { return t.mul_var(*v); });
  }
  const double c = *operand.num();
  return target.write([&](Expression& t) -> Status {
    t.scale(c);
    return {};
  });
}

enum class Op { Add, Sub, Mul };

template <Op kOp>
PyResult<PyRef> inplace(PyObject* self, PyObject* other) {
  if (!PyExpression::is_instance(self)) return not_implemented();
  auto borrow = OV_TRY(PyExpression::borrow_mut(self));
  const PyExprContent& target = PyExpression::payload(self);
  if constexpr (kOp != Op::Mul) {
    // A variable's handle never changes: read in place, without a copy.
    if (PyVariable::is_exact(other)) {
      const VarRef& v = PyVariable::payload(other);
      OV_TRY(PanicHookScope::run([&] { return add_variable(target, v, kOp == Op::Add ? 1.0 : -1.0); }));
      return PyRef::borrow(self);
    }
  }
  // The same object on the right is held here already: it does not extract, and the
  // interpreter falls back to the operator building a new expression.
  auto operand = OpsOther::try_extract(other);
  if (!operand) return not_implemented();
  OV_TRY(PanicHookScope::run([&] {
    if constexpr (kOp == Op::Mul) {
      return mul_into(target, *operand);
    } else {
      return add_into(target, *operand, kOp == Op::Add ? 1.0 : -1.0);
    }
  }));
  return PyRef::borrow(self);
}

std::optional<int64_t> quiet_int64(PyObject* object) {
  auto value = extract_int64(object);
  if (value) return *value;
  PyErr_Clear();
  return std::nullopt;
}

PyResult<PyRef> inplace_power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  if (!PyExpression::is_instance(self)) return not_implemented();
  auto borrow = OV_TRY(PyExpression::borrow_mut(self));
  auto n = quiet_int64(exponent);
  if (!n) return not_implemented();
  bool has_modulo = modulo != nullptr && modulo != Py_None;
  if (has_modulo && !quiet_int64(modulo)) return not_implemented();
  if (has_modulo) return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  uint64_t count = OV_TRY(extract_non_negative(*n));
  const PyExprContent& target = PyExpression::payload(self);
  OV_TRY(PanicHookScope::run([&] { return target.write([&](Expression& t) { return t.pow_assign(count); }); }));
  return PyRef::borrow(self);
}

const PyType_Slot kSlots[] = {
    {Py_nb_inplace_add, reinterpret_cast<void*>(&object_entry<&inplace<Op::Add>, PyObject*, PyObject*>)},
    {Py_nb_inplace_subtract,
     reinterpret_cast<void*>(&object_entry<&inplace<Op::Sub>, PyObject*, PyObject*>)},
    {Py_nb_inplace_multiply,
     reinterpret_cast<void*>(&object_entry<&inplace<Op::Mul>, PyObject*, PyObject*>)},
    {Py_nb_inplace_power,
     reinterpret_cast<void*>(&object_entry<&inplace_power, PyObject*, PyObject*, PyObject*>)},
};
const MethodBlock kBlock{{}, kSlots};

}  // namespace

PyResult<void> content_add_assign(const PyExprContent& content, const OpsOther& operand) {
  return PanicHookScope::run([&] { return add_into(content, operand, 1.0); });
}

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
