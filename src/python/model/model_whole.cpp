// `PyModel` as a whole: substitution of one variable, comparison by content, deep copies.
#include <array>
#include <string_view>
#include <utility>

#include "core/model/content_equality.hpp"
#include "core/model/model_edits.hpp"
#include "core/model/variables_exist.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/model/model_members.hpp"

namespace ov::py {

PyResult<ReplacementArg> ReplacementArg::extract(PyObject* object) {
  auto expr = PyExpression::extract(object);
  if (expr) return ReplacementArg{std::move(*expr)};
  OV_TRY(propagate_stop(expr));
  auto var = PyVariable::extract(object);
  if (var) return ReplacementArg{std::move(*var)};
  static constexpr std::array<std::string_view, 2> kForms{"Expr", "Var"};
  std::array<PendingPyError, 2> failures{
      field_extraction_error("Replacement::Expr", std::move(expr).error()),
      field_extraction_error("Replacement::Var", std::move(var).error())};
  return py_fail(enum_extraction_error("Replacement", kForms, failures));
}

namespace model_members {

// The replacement is made before the model is locked (a view of this model's own objective is
// copied under its read lock).
Status substitute(Payload& self, VarRef target, ReplacementArg replacement) {
  Expression expression(target.env());
  if (const auto* content = std::get_if<0>(&replacement.value)) {
    InterruptPoll poll;
    expression = OV_TRY(content->to_expression(poll));
  } else {
    expression = OV_TRY(std::get<1>(replacement.value).mul_scalar(1.0));
  }
  return substitute_variable(self.model, target, expression);
}

// The other model is a private snapshot, so only this model's lock is contended and comparing a
// model with itself takes its lock once at a time.
Result<bool> equal_contents(const Payload& self, Payload other) {
  auto model = self.model.read();
  auto snapshot = other.model.read();
  OV_TRY(check_variables_exist(*model));
  OV_TRY(check_variables_exist(*snapshot));
  return models_equal_in_content(*model, *snapshot);
}

Result<Payload> deep_clone(const Payload& self) {
  InterruptPoll poll;
  Model copy = OV_TRY(self.model.read()->deep_clone(poll));
  return PyModel::from_model(std::move(copy));
}

}  // namespace model_members

}  // namespace ov::py
