// Queries and rewrites of `PyExpression`: exact and by-name comparison, filtering by a
// predicate, neighbourhood, derivative, substitution and separation. None changes the source.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/expression/iterators.hpp"
#include "python/error/into_py_err.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/term_classes.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kIsEqual{"is_equal", "PyExpression", kOtherName, 0, 1};
constexpr ParameterDescription kEqualContents{"equal_contents", "PyExpression", kOtherName, 0, 1};

template <bool kExact>
PyResult<PyRef> compare(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  auto other = args.get(0, &PyExpression::extract);
  if (!other) return py_fail(std::move(other).error());
  bool equal = OV_TRY(PanicHookScope::run([&] {
    return read_both(PyExpression::payload(self), *other, [](const Expression& a, const Expression& b) {
      return kExact ? a.is_equal(b, Expression::Offsets::Ignored) : a.contents_within(b);
    });
  }));
  return boolean(equal);
}

// The predicate's failure as the core error whose text is the exception's and whose cause it is.
Error predicate_error(PendingPyError failure) {
  CauseHandle cause = PyErrorCause::from(std::move(failure));
  const auto& python = static_cast<const PyErrorCause&>(*cause);
  return Error::with_cause(Error::computation(python_exception_text(python.exception())), cause);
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

void keep(Expression& result, const ExprTerm& term) {
  const auto& vars = term.variables;
  switch (vars.size()) {
    case 0:
      result.offset = result.offset + term.coefficient;
      return;
    case 1:
      return;  // added by the caller, which reports the variable's failure
    case 2:
      if (!result.quadratic) result.quadratic.emplace();
      result.quadratic->entry(vars[0].idx(), vars[1].idx()) += term.coefficient;
      return;
    default: {
      if (!result.higher_order) result.higher_order.emplace();
      std::vector<uint32_t> indices;
      indices.reserve(vars.size());
      for (const VarRef& v : vars) indices.push_back(v.idx());
      result.higher_order->entry(indices) += term.coefficient;
      return;
    }
  }
}

constexpr const char* kCondName[] = {"cond"};
constexpr ParameterDescription kFilter{"filter", "PyExpression", kCondName, 0, 1};

// The terms are taken out under the read lock and the predicate runs after it is released: a
// predicate may then edit the expression (through another object) without waiting on the lock
// this call holds, and no core lock is held while Python code runs.
PyResult<PyRef> filter(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  PyObject* cond = args[0];
  if (!PyCallable_Check(cond)) {
    return py_fail_fixed(PyExc::TypeError, "The parameter 'cond' must be a callable");
  }
  auto [env, terms] = OV_TRY(PanicHookScope::run([&] {
    return PyExpression::payload(self).read([](const Expression& e) {
      std::vector<ExprTerm> out;
      ExprTerms walk(e);
      while (auto term = walk.next()) out.push_back(std::move(*term));
      return std::pair(e.environment, std::move(out));
    });
  }));
  Expression result(env);
  for (const ExprTerm& term : terms) {
    auto kept = ask(cond, term);
    if (!kept) {
      auto raised = PanicHookScope::run(
          [&]() -> Status { return fail(predicate_error(std::move(kept).error())); });
      return py_fail(std::move(raised).error());
    }
    if (!*kept) continue;
    OV_TRY(PanicHookScope::run([&]() -> Status {
      if (term.variables.size() == 1) {
        return result.add_assign(OV_TRY(term.variables[0].mul_scalar(term.coefficient)));
      }
      keep(result, term);
      return {};
    }));
  }
  return wrap_expression(std::move(result));
}

constexpr const char* kVarName[] = {"var"};
constexpr ParameterDescription kNeighborhood{"neighborhood", "PyExpression", kVarName, 0, 1};
constexpr ParameterDescription kDerivative{"derivative", "PyExpression", kVarName, 0, 1};

PyResult<PyRef> neighborhood(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  const uint32_t idx = OV_TRY(args.get(0, &PyVariable::extract)).idx();
  std::vector<VarRef> found = OV_TRY(PanicHookScope::run([&] {
    Expression derivative =
        PyExpression::payload(self).read([&](const Expression& e) { return e.derivative(idx); });
    std::vector<VarRef> out;
    ExprVariables walk(derivative);
    while (auto var = walk.next()) out.push_back(std::move(*var));
    return out;
  }));
  return wrap_variable_list(std::move(found));
}

PyResult<PyRef> derivative(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  const uint32_t idx = OV_TRY(args.get(0, &PyVariable::extract)).idx();
  Expression result = OV_TRY(PanicHookScope::run([&] {
    return PyExpression::payload(self).read([&](const Expression& e) { return e.derivative(idx); });
  }));
  return wrap_expression(std::move(result));
}

using Replacement = std::variant<VarRef, PyExprContent>;

PyResult<Replacement> extract_replacement(PyObject* object) {
  auto var = PyVariable::extract(object);
  if (var) return Replacement(std::move(*var));
  auto content = PyExpression::extract(object);
  if (content) return Replacement(std::move(*content));
  PendingPyError failures[] = {
      field_extraction_error("Replacement::Var", std::move(var).error()),
      field_extraction_error("Replacement::Expr", std::move(content).error()),
  };
  static constexpr std::string_view kVariants[] = {"Var", "Expr"};
  return py_fail(enum_extraction_error("Replacement", kVariants, failures));
}

constexpr const char* kSubstituteNames[] = {"target", "replacement"};
constexpr ParameterDescription kSubstitute{"substitute", "PyExpression", kSubstituteNames, 0, 2};

PyResult<PyRef> substitute(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  VarRef target = OV_TRY(args.get(0, &PyVariable::extract));
  Replacement replacement = OV_TRY(args.get(1, &extract_replacement));
  Expression result = OV_TRY(PanicHookScope::run([&]() -> Result<Expression> {
    // Built before self is read, so an expression may be substituted into itself.
    Expression value = std::holds_alternative<PyExprContent>(replacement)
                           ? std::get<PyExprContent>(replacement).to_expression()
                           : Expression(std::get<VarRef>(replacement).env(), 1.0);
    if (const auto* var = std::get_if<VarRef>(&replacement)) OV_TRY(value.mul_var(*var));
    return PyExpression::payload(self).read(
        [&](const Expression& e) { return e.substitute(target, value); });
  }));
  return wrap_expression(std::move(result));
}

constexpr const char* kVariablesName[] = {"variables"};
constexpr ParameterDescription kSeparate{"separate", "PyExpression", kVariablesName, 0, 1};

PyResult<PyRef> separate(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  std::vector<VarRef> variables = OV_TRY(args.get(0, &extract_variable_sequence));
  auto parts = OV_TRY(PanicHookScope::run([&] {
    return PyExpression::payload(self).read([&](const Expression& e) { return e.separate(variables); });
  }));
  PyRef with = OV_TRY(wrap_expression(std::move(parts.first)));
  PyRef without = OV_TRY(wrap_expression(std::move(parts.second)));
  PyObject* pair = PyTuple_Pack(2, with.get(), without.get());
  if (pair == nullptr) return py_fail_fetched();
  return PyRef::steal(pair);
}

const MethodDef kDefs[] = {
    method_fastcall("is_equal", &fastcall_entry<kIsEqual, &compare<true>>, "is_equal($self, other)\n--\n\n"),
    method_fastcall("equal_contents", &fastcall_entry<kEqualContents, &compare<false>>,
                    "equal_contents($self, other)\n--\n\n"),
    method_fastcall("filter", &fastcall_entry<kFilter, &filter>, "filter($self, cond)\n--\n\n"),
    method_fastcall("neighborhood", &fastcall_entry<kNeighborhood, &neighborhood>,
                    "neighborhood($self, var)\n--\n\n"),
    method_fastcall("derivative", &fastcall_entry<kDerivative, &derivative>,
                    "derivative($self, var)\n--\n\n"),
    method_fastcall("substitute", &fastcall_entry<kSubstitute, &substitute>,
                    "substitute($self, target, replacement)\n--\n\n"),
    method_fastcall("separate", &fastcall_entry<kSeparate, &separate>, "separate($self, variables)\n--\n\n"),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
