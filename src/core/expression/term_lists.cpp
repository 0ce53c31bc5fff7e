// An expression's terms taken out as lists, and its store tests.
#include "core/expression/term_lists.hpp"

#include "base/interrupt.hpp"
#include "core/utils/index_marks.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

namespace {

// Every item costs an allocation or a handle copy at least, so the poll's step is small beside it.
// The room is made first: growing a list of millions of items would move them all at once, with
// no poll in between.
template <class Walk, class Item = typename decltype(std::declval<Walk&>().next())::value_type>
Result<std::vector<Item>> drain(Walk walk, size_t room) {
  InterruptPoll poll;
  std::vector<Item> out;
  out.reserve(room);
  while (auto item = walk.next()) {
    OV_TRY(poll.step());
    out.push_back(std::move(*item));
  }
  OV_TRY(walk.status());
  return out;
}

}  // namespace

Result<std::vector<ExprTerm>> term_list(const Expression& expr) {
  return drain(ExprTerms(expr), 1 + expr.stored_terms());
}

ExprTerm FlatTermList::term(size_t k, const EnvHandle& env) const {
  ExprTerm term{{}, coefficients[k]};
  const std::span<const uint32_t> of = factors_of(k);
  term.variables.reserve(of.size());
  for (const uint32_t idx : of) term.variables.emplace_back(env, idx);
  return term;
}

Result<FlatTermList> flat_term_list(const Expression& expr) {
  InterruptPoll poll;
  FlatTermList out;
  const size_t room = 1 + expr.stored_terms();
  out.ends.reserve(room);
  out.coefficients.reserve(room);
  ExprTerms walk(expr);
  while (auto term = walk.next()) {
    OV_TRY(poll.step());
    OV_TRY(polled_reserve_more(out.factors, term->variables.size(), poll));
    for (const VarRef& v : term->variables) out.factors.push_back(v.idx());
    out.ends.push_back(out.factors.size());
    out.coefficients.push_back(term->coefficient);
  }
  OV_TRY(walk.status());
  return out;
}

Result<std::vector<VarRef>> variable_list(const Expression& expr) {
  // The walk of `ExprVariables`, with a step per factor of every term: millions of terms may
  // hold a few variables only.
  InterruptPoll poll;
  std::vector<VarRef> out;
  IndexMarks seen;
  OV_TRY(for_each_term_variable(expr, [&](uint32_t idx) -> Status {
    OV_TRY(poll.step());
    if (seen.insert(idx)) out.emplace_back(expr.environment, idx);
    return {};
  }));
  return out;
}

Result<std::vector<std::pair<VarRef, double>>> linear_term_list(const Expression& expr) {
  InterruptPoll poll;
  std::vector<std::pair<VarRef, double>> out;
  out.reserve(expr.linear.biases.size());
  for (const OneVarTerm& t : expr.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias != 0.0) out.emplace_back(VarRef(expr.environment, t.idx), t.bias);
  }
  return out;
}

Result<std::vector<QuadraticTermIter::Item>> quadratic_term_list(const Expression& expr) {
  return drain(QuadraticTermIter(expr), expr.quadratic ? expr.quadratic->stored() : 0);
}

Result<std::vector<ExprTerm>> higher_order_term_list(const Expression& expr) {
  return drain(HigherOrderTermIter(expr),
               expr.higher_order ? expr.higher_order->entries.size() : 0);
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
