// Exact equality without the offset, and the one-way comparison by variable names.
#include "python/expression/compare.hpp"

#include <string>
#include <vector>

#include "core/expression/iterators.hpp"
#include "core/utils/panic.hpp"

namespace ov::py {

namespace {

// Every nonzero entry of `a` has the same coefficient in `b` (0.0 when absent).
bool quadratic_within(const Quadratic& a, const Quadratic& b) {
  for (const auto& row : a.adj) {
    for (const auto& entry : row.neighborhood) {
      if (entry.bias != 0.0 && b.get(row.idx, entry.idx) != entry.bias) return false;
    }
  }
  return true;
}

}  // namespace

bool expression_is_equal(const Expression& a, const Expression& b) {
  // Environment identifiers and variable counts are checked before any term store is walked, so
  // expressions from different environments are unequal at once.
  if (a.environment_id() != b.environment_id()) return false;
  if (a.num_variables() != b.num_variables()) return false;
  // Linear terms are compared slot by slot in stored order, so a stored zero or the same terms in
  // another order make the two unequal.
  const auto& la = a.linear.biases.terms;
  const auto& lb = b.linear.biases.terms;
  if (la.size() != lb.size()) return false;
  for (size_t i = 0; i < la.size(); ++i) {
    if (la[i].idx != lb[i].idx || la[i].bias != lb[i].bias) return false;
  }
  if (a.quadratic.has_value() != b.quadratic.has_value()) return false;
  if (a.quadratic &&
      (!quadratic_within(*a.quadratic, *b.quadratic) || !quadratic_within(*b.quadratic, *a.quadratic))) {
    return false;
  }
  if (a.higher_order.has_value() != b.higher_order.has_value()) return false;
  // Both higher-order stores absent counts as equal.
  return !a.higher_order || a.higher_order->equal(*b.higher_order);
}

bool expression_contents_within(const Expression& a, const Expression& b) {
  ExprTerms terms(a);
  std::vector<uint32_t> mapped;
  while (auto term = terms.next()) {
    mapped.clear();
    for (const VarRef& var : term->variables) {
      auto name = var.name();
      if (!name) panic("variable of an expression is no longer in its environment");
      auto found = Environment::get(b.environment, *name);
      if (!found) return false;
      mapped.push_back(found->idx());
    }
    double other = 0.0;
    // The number of mapped variables picks b's store: 0 the offset, 1 linear, 2 quadratic, more
    // higher-order, with a missing store read as 0.0; for example, a term 2·x·y against a b with
    // no quadratic store gives 0.0 and so false.
    switch (mapped.size()) {
      case 0: other = b.offset; break;
      case 1: other = b.linear.get(mapped[0]); break;
      case 2: other = b.quadratic ? b.quadratic->get(mapped[0], mapped[1]) : 0.0; break;
      default: other = b.higher_order ? b.higher_order->get(mapped) : 0.0; break;
    }
    if (other != term->coefficient) return false;
  }
  return true;
}

}  // namespace ov::py
