// Term access of `PyExpression`: environment, counts, degree, single coefficients, term lists
// and the term iterator. Everything is read under the source's read lock; Python objects are
// made after it is released.
#include <utility>
#include <vector>

#include "core/expression/term_lists.hpp"
#include "python/expression/expression_bodies.hpp"

namespace ov::py::expression_body {

// Answers the read-only term queries of a Python expression. Each query runs a function on the
// `Expression` inside `source.read` and returns a plain C++ value or list; converting it to Python
// objects happens later, outside the read. The environment handle is taken without a read. The
// coefficient lookups give 0.0 when the expression has no quadratic or higher-order part at all.
EnvHandle environment(const PyExprContent& source) { return source.environment(); }

size_t num_variables(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.num_variables(); });
}

double get_offset(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.offset; });
}

// The snapshot holds the term list as it was read here and starts at position 0, so later changes
// to the expression do not reach an iterator built from it.
TermSnapshot items(const PyExprContent& source) { return TermSnapshot{source.read(&term_list), 0}; }

std::vector<VarRef> variables(const PyExprContent& source) { return source.read(&variable_list); }

size_t degree(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.degree(); });
}

std::vector<std::pair<VarRef, double>> linear_items(const PyExprContent& source) {
  return source.read(&linear_term_list);
}

std::vector<QuadraticTermIter::Item> quadratic_items(const PyExprContent& source) {
  return source.read(&quadratic_term_list);
}

std::vector<ExprTerm> higher_order_items(const PyExprContent& source) {
  return source.read(&higher_order_term_list);
}

// A degree of zero counts as constant, so an expression with only an offset counts too.
bool is_constant(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.degree() == 0; });
}

bool has_quadratic(const PyExprContent& source) { return source.read(&has_nonzero_quadratic); }

bool has_higher_order(const PyExprContent& source) { return source.read(&has_nonzero_higher_order); }

double get_linear(const PyExprContent& source, VarRef var) {
  return source.read([&](const Expression& e) { return e.linear.get(var.idx()); });
}

double get_quadratic(const PyExprContent& source, VarRef u, VarRef v) {
  // Without a quadratic part the answer is 0.0, and u and v are never looked up.
  return source.read([&](const Expression& e) { return e.quadratic ? e.quadratic->get(u.idx(), v.idx()) : 0.0; });
}

double get_higher_order(const PyExprContent& source, std::vector<VarRef> vars) {
  // The indices are gathered before the read, so only the lookup runs under the lock. They keep
  // the order of `vars`.
  std::vector<uint32_t> indices;
  indices.reserve(vars.size());
  for (const VarRef& v : vars) indices.push_back(v.idx());
  return source.read([&](const Expression& e) { return e.higher_order ? e.higher_order->get(indices) : 0.0; });
}

}  // namespace ov::py::expression_body
