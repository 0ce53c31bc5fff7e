// Expressions rebuilt from parts.
#include "core/expression/rebuild.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "core/utils/lock_pair.hpp"

namespace ov {

Status add_term(Expression& expr, const ExprTerm& term) {
  const auto& vars = term.variables;
  switch (vars.size()) {
    case 0:
      expr.offset = expr.offset + term.coefficient;
      return {};
    case 1:
      return expr.add_assign(OV_TRY(vars[0].mul_scalar(term.coefficient)));
    case 2:
      if (!expr.quadratic) expr.quadratic.emplace();
      expr.quadratic->entry(vars[0].idx(), vars[1].idx()) += term.coefficient;
      return {};
    default: {
      if (!expr.higher_order) expr.higher_order.emplace();
      std::vector<uint32_t> indices;
      indices.reserve(vars.size());
      for (const VarRef& v : vars) indices.push_back(v.idx());
      expr.higher_order->entry(indices) += term.coefficient;
      return {};
    }
  }
}

namespace {

// `env == env` by value, a variable at a time with a step of `poll`: false exactly when a
// variable differs from itself (a NaN bound).
Result<bool> equal_to_itself(const EnvHandle& env, InterruptPoll& poll) {
  auto guard = env.read();
  for (const auto& [idx, variable] : guard->variable_map()) {
    OV_TRY(poll.step());
    if (!(variable == variable)) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<Expression>> move_to_new_environment(std::vector<Expression> exprs,
                                                        InterruptPoll& poll) {
  if (exprs.empty()) return exprs;
  const EnvHandle first = exprs.front().environment;
  const EnvHandle fresh = OV_TRY(Environment::deep_copy(first, poll));
  // A handle to the first's environment is compared by value once, not once per item, which
  // would cost items times variables. (By value, an environment with a NaN bound differs even
  // from itself, so that comparison is not skipped.)
  std::optional<bool> first_equal;
  for (Expression& expr : exprs) {
    OV_TRY(poll.step());
    bool equal;
    if (expr.environment.same(first)) {
      if (!first_equal) first_equal = OV_TRY(equal_to_itself(first, poll));
      equal = *first_equal;
    } else {
      equal = OV_TRY(
          with_read_read(first, expr.environment, [&](const Environment& a, const Environment& b) {
            return Environment::equal(a, b, poll);
          }));
    }
    if (!equal) return fail(Error::different_environments());
    expr.environment = fresh;
  }
  return exprs;
}

}  // namespace ov
