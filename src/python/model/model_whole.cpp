// `PyModel` as a whole: substitution of one variable, comparison by content, deep copies.
#include <array>
#include <string_view>
#include <utility>

#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "core/model/content_equality.hpp"
#include "core/model/variables_exist.hpp"
#include "python/model/py_model.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// `Replacement`: an expression (or `_expr` holder), else a variable (or `_v` holder).
using Replacement = std::variant<PyExprContent, VarRef>;

PyResult<Replacement> extract_replacement(PyObject* object) {
  auto expr = PyExpression::extract(object);
  if (expr) return Replacement(std::move(*expr));
  auto var = PyVariable::extract(object);
  if (var) return Replacement(std::move(*var));
  static constexpr std::array<std::string_view, 2> kForms{"Expr", "Var"};
  std::array<PendingPyError, 2> failures{
      field_extraction_error("Replacement::Expr", std::move(expr).error()),
      field_extraction_error("Replacement::Var", std::move(var).error())};
  return py_fail(enum_extraction_error("Replacement", kForms, failures));
}

constexpr const char* kSubstituteNames[] = {"target", "replacement"};
constexpr ParameterDescription kSubstitute{"substitute", "PyModel", kSubstituteNames, 0, 2};

// The replacement is made before the model is locked (a view of this model's own objective is
// copied under its read lock). The core substitution is all-or-nothing. The target must be of
// the model's environment, so a model whose parts were assigned from another environment never
// has a variable of the wrong environment removed.
PyResult<PyRef> substitute(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  VarRef target = OV_TRY(args.get(0, extract_variable));
  Replacement replacement = OV_TRY(args.get(1, extract_replacement));
  OV_TRY(PanicHookScope::run([&]() -> Status {
    Expression expression = Expression(target.env());
    if (const auto* content = std::get_if<0>(&replacement)) {
      expression = content->to_expression();
    } else {
      expression = OV_TRY(std::get<1>(replacement).mul_scalar(1.0));
    }
    auto model = PyModel::payload(self).model.write();
    OV_TRY(check_same_environment(model->environment, target.env()));
    return model->substitute(target, expression);
  }));
  return none();
}

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kEqualContents{"equal_contents", "PyModel", kOtherName, 0, 1};

// The other model is a private snapshot, so only this model's lock is contended and comparing a
// model with itself takes its lock once at a time.
PyResult<PyRef> equal_contents(PyObject* self, const Arguments& args) {
  PyModelPayload other = OV_TRY(args.get(0, &PyModel::extract));
  auto borrow = OV_TRY(PyModel::borrow(self));
  bool equal = OV_TRY(PanicHookScope::run([&]() -> Result<bool> {
    auto model = PyModel::payload(self).model.read();
    auto snapshot = other.model.read();
    OV_TRY(check_variables_exist(*model));
    OV_TRY(check_variables_exist(*snapshot));
    return models_equal_in_content(*model, *snapshot);
  }));
  return boolean(equal);
}

PyResult<PyRef> deep_clone(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  Model copy = OV_TRY(PanicHookScope::run([&] {
    return PyModel::payload(self).model.read()->deep_clone();
  }));
  return wrap_model(std::move(copy));
}

const MethodDef kDefs[] = {
    method_fastcall("substitute", &fastcall_entry<kSubstitute, &substitute>,
                    "substitute($self, target, replacement)\n--\n\n"
                    "Substitute one variable in the model with another expression.\n"
                    "\n"
                    "The model is changed in place: every occurrence of `target` in the objective "
                    "and in the constraints is replaced by `replacement` through the core "
                    "substitution."),
    method_fastcall("equal_contents", &fastcall_entry<kEqualContents, &equal_contents>,
                    "equal_contents($self, other)\n--\n\n"
                    "Compare two models by content instead of pointer identity."),
    method_noargs("deep_clone", &noargs_entry<&deep_clone>,
                  "deep_clone($self)\n--\n\nDeep-clone the model and its environment content."),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyModel, kBlock);

}  // namespace ov::py
