// An expression's terms taken out as lists, and its store tests.
#include "core/expression/term_lists.hpp"

namespace ov {

namespace {

template <class Walk, class Item = typename decltype(std::declval<Walk&>().next())::value_type>
std::vector<Item> drain(Walk walk) {
  std::vector<Item> out;
  while (auto item = walk.next()) out.push_back(std::move(*item));
  return out;
}

}  // namespace

std::vector<ExprTerm> term_list(const Expression& expr) { return drain(ExprTerms(expr)); }

std::vector<VarRef> variable_list(const Expression& expr) { return drain(ExprVariables(expr)); }

std::vector<std::pair<VarRef, double>> linear_term_list(const Expression& expr) {
  std::vector<std::pair<VarRef, double>> out;
  for (const OneVarTerm& t : expr.linear.biases) {
    if (t.bias != 0.0) out.emplace_back(VarRef(expr.environment, t.idx), t.bias);
  }
  return out;
}

std::vector<QuadraticTermIter::Item> quadratic_term_list(const Expression& expr) {
  return drain(QuadraticTermIter(expr));
}

std::vector<ExprTerm> higher_order_term_list(const Expression& expr) {
  return drain(HigherOrderTermIter(expr));
}

bool has_nonzero_quadratic(const Expression& expr) noexcept {
  if (!expr.quadratic) return false;
  for (const TwoVarTerm& row : expr.quadratic->adj) {
    for (const OneVarTerm& entry : row.neighborhood) {
      if (entry.bias != 0.0) return true;
    }
  }
  return false;
}

bool has_nonzero_higher_order(const Expression& expr) noexcept {
  if (!expr.higher_order) return false;
  for (const auto& [key, value] : expr.higher_order->entries) {
    if (value != 0.0) return true;
  }
  return false;
}

}  // namespace ov
