// The term classes and the term iterator: attributes, match arguments, texts and `next`.
#include "python/expression/term_classes.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// Makes the Python objects that stand for one term of an expression, and the iterator over those
// terms. `make_term_object` picks the class from the number of variables in the term. Each class's
// `define` makes it subclassable and gives it a text. The linear, quadratic and higher-order
// classes also get getters and a `__match_args__` tuple, so class patterns can bind their
// variables by position. The iterator works on a `TermSnapshot` taken earlier, and each `next`
// makes one term object and pairs it with the term's coefficient.
PyResult<PyRef> make_term_object(std::vector<VarRef> variables) {
  switch (variables.size()) {
    case 0:
      return PyConstant::wrap(std::monostate{});
    case 1:
      return PyLinear::wrap(std::move(variables[0]));
    case 2:
      return PyQuadratic::wrap(QuadraticFactors{std::move(variables[0]), std::move(variables[1])});
    default:
      return PyHigherOrder::wrap(std::move(variables));
  }
}

namespace {

// A tuple of the attribute names for `__match_args__`.
template <size_t N>
PyResult<PyRef> names_tuple(const char* const (&names)[N]) {
  // PyTuple_SET_ITEM takes over each name's reference, so when a name fails only the partly filled
  // tuple is left for the PyRef to release.
  PyRef tuple = PyRef::steal(PyTuple_New(N));
  if (!tuple) return py_fail_fetched();
  for (size_t i = 0; i < N; ++i) {
    PyObject* name = PyUnicode_FromString(names[i]);
    if (name == nullptr) return py_fail_fetched();
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), name);
  }
  return tuple;
}

// The names array is a template argument, so each class gets its own function with no parameters
// to hand to `attribute`.
template <auto& kNames>
PyResult<PyRef> match_args() {
  return names_tuple(kNames);
}

// "Prefix(name, name, ...)" with the variables' names read one at a time.
Result<std::string> named_text(std::string_view prefix, std::span<const VarRef* const> variables) {
  // For example, prefix "Quadratic" with variables named x and y gives "Quadratic(x, y)", and an
  // empty span gives "Quadratic()". The first name that cannot be read makes OV_TRY return its
  // error, and the partial text is dropped.
  std::string text(prefix);
  text += '(';
  for (size_t i = 0; i < variables.size(); ++i) {
    if (i > 0) text += ", ";
    text += OV_TRY(variables[i]->name());
  }
  text += ')';
  return text;
}

// --- PyConstant ---

std::string_view constant_text(PyObject*) { return "Constant()"; }

// --- PyLinear ---

constexpr const char* kLinearMatch[] = {"var"};
// Getters return their VarRef by value, so each Python result holds its own copy of the handle.
VarRef linear_var(const VarRef& var) { return var; }
Result<std::string> linear_text(const VarRef& var) {
  const VarRef* variables[] = {&var};
  return named_text("Linear", variables);
}

// --- PyQuadratic ---

constexpr const char* kQuadraticMatch[] = {"var_a", "var_b"};
VarRef quadratic_var_a(const QuadraticFactors& factors) { return factors.a; }
VarRef quadratic_var_b(const QuadraticFactors& factors) { return factors.b; }
Result<std::string> quadratic_text(const QuadraticFactors& factors) {
  const VarRef* variables[] = {&factors.a, &factors.b};
  return named_text("Quadratic", variables);
}

// --- PyHigherOrder ---

constexpr const char* kHigherOrderMatch[] = {"vars"};
std::vector<VarRef> higher_order_vars(const std::vector<VarRef>& variables) { return variables; }
Result<std::string> higher_order_text(const std::vector<VarRef>& variables) {
  // named_text takes pointers, so the vector points into `variables`, which must stay unchanged
  // until the call returns.
  std::vector<const VarRef*> named;
  named.reserve(variables.size());
  for (const VarRef& v : variables) named.push_back(&v);
  return named_text("HigherOrder", named);
}

// --- PyExpressionIterator ---

PyRef iterator_self(PyObject* self) { return PyRef::borrow(self); }

// A term and its coefficient; the end of the iteration after the last.
PyResult<std::optional<std::pair<PyRef, double>>> iterator_next(TermSnapshot& snapshot) {
  // Every call at or past the end still moves `position` on and returns the end, so each later
  // `next` also ends the iteration.
  if (snapshot.position >= snapshot.items.size()) {
    ++snapshot.position;
    return std::nullopt;
  }
  // The position moves on before the term object is made, so if `make_term_object` fails, that
  // item is still skipped by the next call.
  const ExprTerm& item = snapshot.items[snapshot.position++];
  PyRef term = OV_TRY(make_term_object(item.variables));
  return std::pair(std::move(term), item.coefficient);
}

}  // namespace

// The constant term has no getters and no `__match_args__`, and its text is fixed without reading
// the object.
void PyConstant::define(ClassBuilder<PyConstant>& c) {
  c.subclassable();
  c.slot<Py_tp_str, &constant_text>();
}

void PyLinear::define(ClassBuilder<PyLinear>& c) {
  c.subclassable();
  c.getter<"var", &linear_var>();
  c.attribute("__match_args__", &match_args<kLinearMatch>);
  c.slot<Py_tp_str, &linear_text>();
}

void PyQuadratic::define(ClassBuilder<PyQuadratic>& c) {
  c.subclassable();
  c.getter<"var_a", &quadratic_var_a>();
  c.getter<"var_b", &quadratic_var_b>();
  c.attribute("__match_args__", &match_args<kQuadraticMatch>);
  c.slot<Py_tp_str, &quadratic_text>();
}

void PyHigherOrder::define(ClassBuilder<PyHigherOrder>& c) {
  c.subclassable();
  c.getter<"vars", &higher_order_vars>();
  c.attribute("__match_args__", &match_args<kHigherOrderMatch>);
  c.slot<Py_tp_str, &higher_order_text>();
}

void PyExpressionIterator::define(ClassBuilder<PyExpressionIterator>& c) {
  // `iter()` on the iterator returns the same object, as the iterator protocol requires.
  c.slot<Py_tp_iter, &iterator_self>();
  c.slot<Py_tp_iternext, &iterator_next>();
}

}  // namespace ov::py
