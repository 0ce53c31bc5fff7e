// The term classes and the term iterator: attributes, match arguments, texts and `next`.
#include "python/expression/term_classes.hpp"

#include <string>
#include <utility>

#include "python/frame/entry.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

PyResult<PyRef> make_term_object(std::vector<VarRef> variables) {
  switch (variables.size()) {
    case 0: return PyConstant::wrap(std::monostate{});
    case 1: return PyLinear::wrap(std::move(variables[0]));
    case 2: return PyQuadratic::wrap(QuadraticFactors{std::move(variables[0]), std::move(variables[1])});
    default: return PyHigherOrder::wrap(std::move(variables));
  }
}

namespace {

// A tuple of the attribute names for `__match_args__`.
template <size_t N>
PyResult<PyRef> names_tuple(const char* const (&names)[N]) {
  PyRef tuple = PyRef::steal(PyTuple_New(N));
  if (!tuple) return py_fail_fetched();
  for (size_t i = 0; i < N; ++i) {
    PyObject* name = PyUnicode_FromString(names[i]);
    if (name == nullptr) return py_fail_fetched();
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), name);
  }
  return tuple;
}

// "Prefix(name, name, ...)" with the variables' names read one at a time.
PyResult<PyRef> named_text(const char* prefix, const std::vector<const VarRef*>& variables) {
  std::string out = OV_TRY(PanicHookScope::run([&]() -> Result<std::string> {
    std::string text = prefix;
    text += '(';
    for (size_t i = 0; i < variables.size(); ++i) {
      if (i > 0) text += ", ";
      text += OV_TRY(variables[i]->name());
    }
    text += ')';
    return text;
  }));
  return make_str(out);
}

// --- PyConstant ---

PyResult<PyRef> constant_text(PyObject*) { return make_str("Constant()"); }

const PyType_Slot kConstantSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&constant_text, PyObject*>)},
};
const MethodBlock kConstantBlock{{}, kConstantSlots};

// --- PyLinear ---

PyResult<PyRef> linear_var(PyObject* self) {
  auto borrow = OV_TRY(PyLinear::borrow(self));
  return PyVariable::wrap(PyLinear::payload(self));
}

PyResult<PyRef> linear_text(PyObject* self) {
  auto borrow = OV_TRY(PyLinear::borrow(self));
  return named_text("Linear", {&PyLinear::payload(self)});
}

constexpr const char* kLinearMatch[] = {"var"};
PyResult<PyRef> linear_match_args() { return names_tuple(kLinearMatch); }

const MethodDef kLinearDefs[] = {getter_def("var", &getter_entry<&linear_var>)};
const PyType_Slot kLinearSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&linear_text, PyObject*>)},
};
const MethodBlock kLinearBlock{kLinearDefs, kLinearSlots};

// --- PyQuadratic ---

template <bool kFirst>
PyResult<PyRef> quadratic_var(PyObject* self) {
  auto borrow = OV_TRY(PyQuadratic::borrow(self));
  const QuadraticFactors& factors = PyQuadratic::payload(self);
  return PyVariable::wrap(kFirst ? factors.a : factors.b);
}

PyResult<PyRef> quadratic_text(PyObject* self) {
  auto borrow = OV_TRY(PyQuadratic::borrow(self));
  const QuadraticFactors& factors = PyQuadratic::payload(self);
  return named_text("Quadratic", {&factors.a, &factors.b});
}

constexpr const char* kQuadraticMatch[] = {"var_a", "var_b"};
PyResult<PyRef> quadratic_match_args() { return names_tuple(kQuadraticMatch); }

const MethodDef kQuadraticDefs[] = {
    getter_def("var_a", &getter_entry<&quadratic_var<true>>),
    getter_def("var_b", &getter_entry<&quadratic_var<false>>),
};
const PyType_Slot kQuadraticSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&quadratic_text, PyObject*>)},
};
const MethodBlock kQuadraticBlock{kQuadraticDefs, kQuadraticSlots};

// --- PyHigherOrder ---

PyResult<PyRef> higher_order_vars(PyObject* self) {
  auto borrow = OV_TRY(PyHigherOrder::borrow(self));
  return wrap_variable_list(PyHigherOrder::payload(self));
}

PyResult<PyRef> higher_order_text(PyObject* self) {
  auto borrow = OV_TRY(PyHigherOrder::borrow(self));
  std::vector<const VarRef*> variables;
  for (const VarRef& v : PyHigherOrder::payload(self)) variables.push_back(&v);
  return named_text("HigherOrder", variables);
}

constexpr const char* kHigherOrderMatch[] = {"vars"};
PyResult<PyRef> higher_order_match_args() { return names_tuple(kHigherOrderMatch); }

const MethodDef kHigherOrderDefs[] = {getter_def("vars", &getter_entry<&higher_order_vars>)};
const PyType_Slot kHigherOrderSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&higher_order_text, PyObject*>)},
};
const MethodBlock kHigherOrderBlock{kHigherOrderDefs, kHigherOrderSlots};

// --- PyExpressionIterator ---

PyResult<PyRef> iterator_self(PyObject* self) { return PyRef::borrow(self); }

PyResult<PyRef> iterator_next(PyObject* self) {
  auto borrow = OV_TRY(PyExpressionIterator::borrow_mut(self));
  TermSnapshot& snapshot = PyExpressionIterator::payload(self);
  auto item = OV_TRY(PanicHookScope::run([&]() -> std::optional<ExprTerm> {
    std::optional<ExprTerm> out;
    if (snapshot.position < snapshot.items.size()) out = snapshot.items[snapshot.position];
    ++snapshot.position;
    return out;
  }));
  // The end of iteration: null without an error set.
  if (!item) return PyRef();
  PyRef term = OV_TRY(make_term_object(std::move(item->variables)));
  PyRef coefficient = PyRef::steal(PyFloat_FromDouble(item->coefficient));
  if (!coefficient) return py_fail_fetched();
  PyObject* pair = PyTuple_Pack(2, term.get(), coefficient.get());
  if (pair == nullptr) return py_fail_fetched();
  return PyRef::steal(pair);
}

const PyType_Slot kIteratorSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&object_entry<&iterator_self, PyObject*>)},
    {Py_tp_iternext, reinterpret_cast<void*>(&object_entry<&iterator_next, PyObject*>)},
};
const MethodBlock kIteratorBlock{{}, kIteratorSlots};

}  // namespace

const MethodBlock* PyLinear::fixed_items() {
  static const MethodDef defs[] = {class_attribute("__match_args__", &linear_match_args)};
  static const MethodBlock block{defs, {}};
  return &block;
}

const MethodBlock* PyQuadratic::fixed_items() {
  static const MethodDef defs[] = {class_attribute("__match_args__", &quadratic_match_args)};
  static const MethodBlock block{defs, {}};
  return &block;
}

const MethodBlock* PyHigherOrder::fixed_items() {
  static const MethodDef defs[] = {class_attribute("__match_args__", &higher_order_match_args)};
  static const MethodBlock block{defs, {}};
  return &block;
}

OV_PY_CLASS(PyConstant);
OV_PY_CLASS(PyLinear);
OV_PY_CLASS(PyQuadratic);
OV_PY_CLASS(PyHigherOrder);
OV_PY_CLASS(PyExpressionIterator);
OV_PY_METHOD_BLOCK(ClassId::PyConstant, kConstantBlock);
OV_PY_METHOD_BLOCK(ClassId::PyLinear, kLinearBlock);
OV_PY_METHOD_BLOCK(ClassId::PyQuadratic, kQuadraticBlock);
OV_PY_METHOD_BLOCK(ClassId::PyHigherOrder, kHigherOrderBlock);
OV_PY_METHOD_BLOCK(ClassId::PyExpressionIterator, kIteratorBlock);

}  // namespace ov::py
