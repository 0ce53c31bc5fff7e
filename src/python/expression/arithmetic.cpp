// The binary and unary number slots of `PyExpression`: +, -, *, ** and unary minus, each
// building a new expression.
#include <utility>

#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

enum class Op { Add, Sub, Mul };

Result<Expression> add_of(const PyExprContent& s, const OpsOther& operand) {
  if (const auto* f = operand.expr()) {
    return read_both(s, *f, [](const Expression& a, const Expression& b) -> Result<Expression> {
      Expression copy = a.clone();
      OV_TRY(copy.add_assign(b));
      return copy;
    });
  }
  if (const auto* v = operand.var()) return s.read([&](const Expression& a) { return a.add_var(*v); });
  const double c = *operand.num();
  return s.read([&](const Expression& a) -> Result<Expression> {
    Expression copy = a.clone();
    copy.offset = copy.offset + c;
    return copy;
  });
}

Result<Expression> sub_of(const PyExprContent& s, const OpsOther& operand) {
  if (const auto* f = operand.expr()) {
    return read_both(s, *f, [](const Expression& a, const Expression& b) { return a.sub(b); });
  }
  if (const auto* v = operand.var()) return s.read([&](const Expression& a) { return a.sub_var(*v); });
  const double c = *operand.num();
  return s.read([&](const Expression& a) -> Result<Expression> {
    Expression copy = a.clone();
    copy.offset = copy.offset - c;
    return copy;
  });
}

Result<Expression> mul_of(const PyExprContent& s, const OpsOther& operand) {
  if (const auto* f = operand.expr()) {
    return read_both(s, *f, [](const Expression& a, const Expression& b) -> Result<Expression> {
      Expression copy = a.clone();
      OV_TRY(copy.mul_assign(b));
      return copy;
    });
  }
  if (const auto* v = operand.var()) {
    return s.read([&](const Expression& a) -> Result<Expression> {
      Expression copy = a.clone();
      OV_TRY(copy.mul_var(*v));
      return copy;
    });
  }
  const double c = *operand.num();
  return s.read([&](const Expression& a) -> Result<Expression> {
    Expression copy = a.clone();
    copy.scale(c);
    return copy;
  });
}

Result<Expression> neg_of(const PyExprContent& s) {
  return s.read([](const Expression& a) -> Result<Expression> { return a.clone().neg(); });
}

PyResult<PyRef> finish(PyResult<PyExprContent> result) {
  if (!result) return py_fail(std::move(result).error());
  return PyExpression::wrap(std::move(*result));
}

// One half of a binary slot: `self` is the expression, `other` the operand; nullopt when this
// half declines.
std::optional<PyResult<PyRef>> half(Op op, PyObject* self, PyObject* other, bool reflected) {
  if (!PyExpression::is_instance(self)) return std::nullopt;
  auto borrow = PyExpression::borrow(self);
  if (!borrow) return std::nullopt;
  auto operand = OpsOther::try_extract(other);
  if (!operand) return std::nullopt;
  const PyExprContent& source = PyExpression::payload(self);
  switch (op) {
    case Op::Add:
      return finish(content_add(source, *operand));
    case Op::Mul:
      return finish(content_mul(source, *operand));
    case Op::Sub:
      if (!reflected) {
        return finish(PanicHookScope::run([&]() -> Result<PyExprContent> {
          return PyExprContent::make(OV_TRY(sub_of(source, *operand)));
        }));
      }
      // x - e is (-e) + x.
      auto negated = content_neg(source);
      if (!negated) return py_fail(std::move(negated).error());
      return finish(content_add(*negated, *operand));
  }
  return std::nullopt;
}

template <Op kOp>
PyResult<PyRef> binary(PyObject* left, PyObject* right) {
  if (auto forward = half(kOp, left, right, false)) return std::move(*forward);
  if (auto reflected = half(kOp, right, left, true)) return std::move(*reflected);
  return not_implemented();
}

PyResult<PyRef> negative(PyObject* self) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  return finish(content_neg(PyExpression::payload(self)));
}

// An integer exponent or modulo; nullopt (error cleared) for anything else.
std::optional<int64_t> quiet_int64(PyObject* object) {
  auto value = extract_int64(object);
  if (value) return *value;
  PyErr_Clear();
  return std::nullopt;
}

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
  const PyExprContent& source = PyExpression::payload(self);
  return finish(PanicHookScope::run([&]() -> Result<PyExprContent> {
    Expression copy = source.to_expression();
    OV_TRY(copy.pow_assign(count));
    return PyExprContent::make(std::move(copy));
  }));
}

const PyType_Slot kSlots[] = {
    {Py_nb_add, reinterpret_cast<void*>(&object_entry<&binary<Op::Add>, PyObject*, PyObject*>)},
    {Py_nb_subtract, reinterpret_cast<void*>(&object_entry<&binary<Op::Sub>, PyObject*, PyObject*>)},
    {Py_nb_multiply, reinterpret_cast<void*>(&object_entry<&binary<Op::Mul>, PyObject*, PyObject*>)},
    {Py_nb_power,
     reinterpret_cast<void*>(&object_entry<&power, PyObject*, PyObject*, PyObject*>)},
    {Py_nb_negative, reinterpret_cast<void*>(&object_entry<&negative, PyObject*>)},
};
const MethodBlock kBlock{{}, kSlots};

}  // namespace

PyResult<PyExprContent> content_add(const PyExprContent& content, const OpsOther& operand) {
  return PanicHookScope::run([&]() -> Result<PyExprContent> {
    return PyExprContent::make(OV_TRY(add_of(content, operand)));
  });
}

PyResult<PyExprContent> content_mul(const PyExprContent& content, const OpsOther& operand) {
  return PanicHookScope::run([&]() -> Result<PyExprContent> {
    return PyExprContent::make(OV_TRY(mul_of(content, operand)));
  });
}

PyResult<PyExprContent> content_neg(const PyExprContent& content) {
  return PanicHookScope::run([&]() -> Result<PyExprContent> {
    return PyExprContent::make(OV_TRY(neg_of(content)));
  });
}

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
