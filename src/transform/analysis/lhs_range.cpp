// Range ends of linear terms and the tests for nonlinear terms.
#include "transform/analysis/lhs_range.hpp"

namespace ov {

// Example at Smallest: 2·x with x in [0, 5] and −3·y with y in [1, 4]. The coefficient 2 is
// positive, so x gives its lower bound 0; −3 is not, so y gives its upper bound 4. The sum is 2·0
// + (−3)·4 = −12.
Result<Bound> linear_range_end(const Expression& expr, const Environment& env, RangeEnd end) {
  double sum = 0.0;
  for (const OneVarTerm& term : expr.linear.biases) {
    // A zero coefficient does not look up its variable, and its unbounded bound cannot make the
    // result unbounded.
    if (term.bias == 0.0) continue;
    const Variable* variable = OV_TRY(env.variable(term.idx));
    // A NaN coefficient is not positive and takes the other bound.
    const bool lower = (term.bias > 0.0) == (end == RangeEnd::Smallest);
    const Bound bound = lower ? variable->bounds.lower : variable->bounds.upper;
    // Later terms are not read, so a later unregistered variable is not reported.
    if (bound.is_unbounded()) return Bound::unbounded();
    sum += term.bias * bound.value();
  }
  return Bound::finite(sum);
}

namespace {

[[gnu::noinline, gnu::cold]] std::string not_linear(const std::string& name,
                                                    std::string_view terms) {
  return "constraint '" + name + "' contains " + std::string(terms) +
         " terms. This is not supported, constraints must be linear.";
}

}  // namespace

bool has_quadratic_terms(const Expression& expr) {
  if (!expr.quadratic) return false;
  for (const TwoVarTerm& row : expr.quadratic->adj) {
    for (const OneVarTerm& entry : row.neighborhood) {
      // Stored zero entries do not count, so rows holding only zeros leave the expression linear.
      if (entry.bias != 0.0) return true;
    }
  }
  return false;
}

bool has_higher_order_terms(const Expression& expr) {
  if (!expr.higher_order) return false;
  for (const auto& [key, coefficient] : expr.higher_order->entries) {
    if (coefficient != 0.0) return true;
  }
  return false;
}

std::optional<std::string> nonlinear_refusal(const std::string& name, const Expression& lhs) {
  // Quadratic is tested first, so an expression with both kinds is refused as quadratic.
  if (has_quadratic_terms(lhs)) return not_linear(name, "quadratic");
  if (has_higher_order_terms(lhs)) return not_linear(name, "higher-order");
  return std::nullopt;
}

}  // namespace ov
