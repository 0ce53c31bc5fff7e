// Queries and rewrites of `PyExpression`: exact and by-name comparison, filtering by a
// predicate, neighbourhood, derivative, substitution and separation. None changes the source.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/expression/rebuild.hpp"
#include "core/expression/term_lists.hpp"
#include "python/error/into_py_err.hpp"
#include "python/expression/expression_bodies.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<SubstitutionArg> SubstitutionArg::extract(PyObject* object) {
  // An expression (of a subclass too) is itself, before any `_v` it carries.
  if (auto content = try_clone_payload<PyExpression>(object))
    return SubstitutionArg{std::move(*content)};
  auto var = PyVariable::extract(object);
  if (var) return SubstitutionArg{std::move(*var)};
  OV_TRY(propagate_stop(var));
  auto content = PyExpression::extract(object);
  if (content) return SubstitutionArg{std::move(*content)};
  PendingPyError failures[] = {
      field_extraction_error("Replacement::Var", std::move(var).error()),
      field_extraction_error("Replacement::Expr", std::move(content).error()),
  };
  static constexpr std::string_view kVariants[] = {"Var", "Expr"};
  return py_fail(enum_extraction_error("Replacement", kVariants, failures));
}

namespace expression_body {

Result<bool> is_equal(const PyExprContent& source, PyExprContent other) {
  return read_both(source, other, [](const Expression& a, const Expression& b) {
    return a.is_equal(b, Expression::Offsets::Ignored);
  });
}

Result<bool> equal_contents(const PyExprContent& source, PyExprContent other) {
  return read_both(source, other,
                   [](const Expression& a, const Expression& b) { return a.contents_within(b); });
}

namespace {

// The predicate's failure as the core error whose text is the exception's and whose cause it is
// (a stop is raised as itself).
Error predicate_error(PendingPyError failure) {
  return python_failure(std::move(failure), &Error::computation);
}

// Asks cond(term, coefficient) and reads the answer as a bool.
PyResult<bool> ask(PyObject* cond, const ExprTerm& term) {
  PyRef object = OV_TRY(make_term_object(term.variables));
  PyRef coefficient = PyRef::steal(PyFloat_FromDouble(term.coefficient));
  if (!coefficient) return py_fail_fetched();
  PyObject* call_args[] = {object.get(), coefficient.get()};
  PyRef answer = PyRef::steal(PyObject_Vectorcall(cond, call_args, 2, nullptr));
  if (!answer) return py_fail_fetched();
  return extract_bool(answer.get());
}

}  // namespace

// The terms are taken out under the read lock and the predicate runs after it is released: a
// predicate may then edit the expression (through another object) without waiting on the lock
// this call holds, and no core lock is held while Python code runs. They are taken out as
// indices: the handles of a term's variables are made as it is asked about and dropped after,
// between polls, rather than millions of them at the end.
PyResult<Expression> filter(const PyExprContent& source, PyObject* cond) {
  if (!PyCallable_Check(cond)) {
    return py_fail_fixed(PyExc::TypeError, "The parameter 'cond' must be a callable");
  }
  auto [env, listed] =
      source.read([](const Expression& e) { return std::pair(e.environment, flat_term_list(e)); });
  const FlatTermList terms = OV_TRY(as_py_result(std::move(listed)));
  Expression result(env);
  // The higher-order terms kept are added once every term is asked (`add_in_order`: a store that
  // grows rehashes every term it holds with no poll). Adding one cannot fail, so putting them
  // off changes no outcome. The room for their keys is made first, so no key moves.
  std::vector<std::string> texts;
  texts.reserve(terms.size());
  std::vector<std::string_view> keys;
  keys.reserve(terms.size());
  std::vector<double> coefficients;
  coefficients.reserve(terms.size());
  // A predicate of C code never lets the interpreter see a Ctrl-C: the walk asks for it.
  InterruptPoll poll;
  for (size_t k = 0; k < terms.size(); ++k) {
    OV_TRY(as_py_result(poll.step()));
    const ExprTerm term = terms.term(k, env);
    auto kept = ask(cond, term);
    if (!kept) return py_fail(into_py_err(predicate_error(std::move(kept).error())));
    if (!*kept) continue;
    if (term.variables.size() > 2) {
      keys.push_back(texts.emplace_back(HigherOrderKey::from_indices(terms.factors_of(k))));
      coefficients.push_back(term.coefficient);
    } else {
      OV_TRY(as_py_result(add_term(result, term)));
    }
  }
  if (!keys.empty()) {
    OV_TRY(as_py_result(result.higher_order.emplace().add_in_order(keys, coefficients, poll,
                                                                   HigherOrder::Keys::New)));
  }
  return result;
}

Result<PolledList<VarRef>> neighborhood(const PyExprContent& source, VarRef var) {
  return PolledList<VarRef>{OV_TRY(variable_list(OV_TRY(derivative(source, std::move(var)))))};
}

Result<Expression> derivative(const PyExprContent& source, VarRef var) {
  return source.read([&](const Expression& e) { return e.derivative(var.idx()); });
}

Result<Expression> substitute(const PyExprContent& source, VarRef target,
                              SubstitutionArg replacement) {
  // Built before the source is read, so an expression may be substituted into itself.
  InterruptPoll poll;
  Expression value = std::holds_alternative<PyExprContent>(replacement.value)
                         ? OV_TRY(std::get<PyExprContent>(replacement.value).to_expression(poll))
                         : Expression(std::get<VarRef>(replacement.value).env(), 1.0);
  if (const auto* var = std::get_if<VarRef>(&replacement.value)) OV_TRY(value.mul_var(*var));
  return source.read([&](const Expression& e) { return e.substitute(target, value); });
}

Result<std::pair<Expression, Expression>> separate(const PyExprContent& source,
                                                   VariableIndices variables) {
  return source.read([&](const Expression& e) { return e.separate(variables); });
}

}  // namespace expression_body

}  // namespace ov::py
