// `PyExpression`'s class: construction, text, comparisons into constraints, bulk copies into a
// new environment, and the capsule methods.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "io/expression_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/lock_pair.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

namespace {

constexpr const char* kEnvName[] = {"env"};
constexpr ParameterDescription kNew{"__new__", "PyExpression", kEnvName, 0, 0};

// The new object takes the given type, so a subclass stays a subclass; with no env argument the
// active environment is used, and the expression starts empty.
PyResult<PyRef> expression_new(PyTypeObject* type, const Arguments& args) {
  std::optional<EnvHandle> given;
  if (args.present(0)) given = OV_TRY(args.get(0, &PyEnvironment::extract));
  EnvHandle env = given ? std::move(*given) : OV_TRY(PanicHookScope::run(&get_active_environment));
  return PyExpression::wrap_in(type, PyExprContent::make(Expression(std::move(env))));
}

constexpr const char* kConstNames[] = {"val", "env"};
constexpr ParameterDescription kConst{"const", "PyExpression", kConstNames, 0, 1};

// val is extracted before env, so a bad value is reported even when env is bad too.
PyResult<PyRef> make_const(PyObject*, const Arguments& args) {
  double value = OV_TRY(args.get(0, &extract_float));
  std::optional<EnvHandle> given;
  if (args.present(1)) given = OV_TRY(args.get(1, &PyEnvironment::extract));
  EnvHandle env = given ? std::move(*given) : OV_TRY(PanicHookScope::run(&get_active_environment));
  // 0.0 + value turns -0.0 into 0.0.
  return wrap_expression(Expression(std::move(env), 0.0 + value));
}

constexpr const char* kExprsName[] = {"exprs"};
constexpr ParameterDescription kDeepCloneMany{"deep_clone_many", "PyExpression", kExprsName, 0, 1};

// Every copy receives one shared deep copy of the first expression's environment; each original
// environment is compared with that first one under both read locks, and any mismatch fails the
// whole call before any Python object is made. An empty input gives an empty list and copies no
// environment.
PyResult<PyRef> deep_clone_many(PyObject*, const Arguments& args) {
  std::vector<PyExprContent> contents = OV_TRY(args.get(0, [](PyObject* o) {
    return extract_sequence<PyExprContent>(o, &PyExpression::extract);
  }));
  std::vector<PyExprContent> clones = OV_TRY(PanicHookScope::run([&]() -> Result<std::vector<PyExprContent>> {
    std::vector<Expression> copies;
    copies.reserve(contents.size());
    for (const PyExprContent& content : contents) copies.push_back(content.to_expression());
    std::vector<PyExprContent> out;
    if (copies.empty()) return out;
    const EnvHandle first = copies.front().environment;
    EnvHandle fresh = Environment::deep_copy(first);
    out.reserve(copies.size());
    for (Expression& copy : copies) {
      bool equal = with_read_read(first, copy.environment,
                                  [](const Environment& a, const Environment& b) { return a == b; });
      if (!equal) return fail(Error::different_environments());
      copy.environment = fresh;
      out.push_back(PyExprContent::make(std::move(copy)));
    }
    return out;
  }));
  // Each slot takes over the wrapped item's reference through release().
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(clones.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < clones.size(); ++i) {
    PyRef item = OV_TRY(PyExpression::wrap(std::move(clones[i])));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// The text is formatted under the expression's read, inside the panic scope, and the Python str is
// made only afterwards.
PyResult<PyRef> text(PyObject* self) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  std::string out = OV_TRY(PanicHookScope::run([&] {
    std::string text;
    PyExpression::payload(self).read([&](const Expression& e) { fmt_display(text, e); });
    return text;
  }));
  return make_str(out);
}

// != goes through negated_equality instead of building a constraint; an operator with no
// comparator, or an operand that is neither a usable operand nor such a tuple, returns
// NotImplemented, and otherwise the constraint keeps the name taken from the right side.
PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  const std::optional<Comparator> comparator = comparator_of(op);
  if (!comparator) return not_implemented();
  auto borrow = OV_TRY(PyExpression::borrow(self));
  auto right = OtherOrTuple::try_extract(other);
  if (!right) return not_implemented();
  ConstraintHandle constraint = OV_TRY(constraint_from_operands(
      OpsOther{PyExpression::payload(self)}, std::move(right->operand), *comparator, std::move(right->name)));
  return PyConstraint::wrap(std::move(constraint));
}

// A standalone expression is packed under the expression tag and an objective view under the model
// tag, so _from_capsule can tell the two apart.
PyResult<PyRef> to_capsule(PyObject* self) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  const PyExprContent& content = PyExpression::payload(self);
  return PanicHookScope::run([&] {
    if (const auto* expr = content.expr_handle()) return make_capsule(*expr, PyExpression::kCapsuleExpr);
    return make_capsule(*content.model_handle(), PyExpression::kCapsuleModel);
  });
}

constexpr const char* kCapsuleName[] = {"capsule"};
constexpr ParameterDescription kFromCapsule{"_from_capsule", "PyExpression", kCapsuleName, 0, 1};

// Index 0 of the variant is the expression handle and index 1 the model handle, the order of the
// template arguments.
PyResult<PyRef> from_capsule(PyObject*, const Arguments& args) {
  PyObject* capsule = OV_TRY(args.get(0, &extract_capsule));
  auto cell = OV_TRY(PanicHookScope::run([&] {
    return read_capsule_either<ExprHandle, ModelHandle>(capsule, PyExpression::kCapsuleExpr,
                                                         PyExpression::kCapsuleModel);
  }));
  if (cell.index() == 0) return PyExpression::wrap(PyExprContent(std::get<0>(std::move(cell))));
  return PyExpression::wrap(PyExprContent(std::get<1>(std::move(cell))));
}

// const, deep_clone_many and _from_capsule are static; _to_capsule takes only self.
const MethodDef kDefs[] = {
    method_fastcall("const", &fastcall_entry<kConst, &make_const>, "const(val, env=None)\n--\n\n",
                    METH_STATIC),
    method_fastcall("deep_clone_many", &fastcall_entry<kDeepCloneMany, &deep_clone_many>,
                    "deep_clone_many(exprs)\n--\n\n", METH_STATIC),
    method_noargs("_to_capsule", &noargs_entry<&to_capsule>, "_to_capsule($self)\n--\n\n"),
    method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &from_capsule>,
                    "_from_capsule(capsule)\n--\n\n", METH_STATIC),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &expression_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyExpression);
OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
