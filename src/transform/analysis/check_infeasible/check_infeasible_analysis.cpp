// The check-infeasibile-constraints analysis.
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/model/tolerance.hpp"
#include "transform/analysis/lhs_range.hpp"

namespace ov {
namespace {

// An end of the left side's range: its linear terms' end plus its constant, which a constraint
// holds after a pass such as binary-spin has rewritten it.
Result<Bound> lhs_range_end(const Constraint& c, const Environment& env, RangeEnd end) {
  const Bound linear = OV_TRY(linear_range_end(c.lhs, env, end));
  if (linear.is_unbounded() || c.lhs.offset == 0.0) return linear;
  return Bound::finite(linear.value() + c.lhs.offset);
}

// Whether a value of at least `a` can be at most `b`: `a` <= `b` exactly, or under the tolerance
// rule that evaluation decides constraints by (default tolerance), so that no constraint an
// evaluation may find satisfied is refused.
bool can_reach(double a, double b) {
  return !(a > b) || le_with_tolerance(kDefaultTolerance, a, b);
}

// Whether the range of `c`'s left side rules out every value the comparator allows.
Result<bool> infeasible(const Constraint& c, const Environment& env) {
  switch (c.comparator) {
    case Comparator::Eq: {
      const Bound low = OV_TRY(lhs_range_end(c, env, RangeEnd::Smallest));
      const Bound high = OV_TRY(lhs_range_end(c, env, RangeEnd::Largest));
      if (low.is_unbounded() || high.is_unbounded()) return false;
      return !can_reach(low.value(), c.rhs) || !can_reach(c.rhs, high.value());
    }
    case Comparator::Le: {
      const Bound low = OV_TRY(lhs_range_end(c, env, RangeEnd::Smallest));
      return low.is_finite() && !can_reach(low.value(), c.rhs);
    }
    case Comparator::Ge: {
      const Bound high = OV_TRY(lhs_range_end(c, env, RangeEnd::Largest));
      return high.is_finite() && !can_reach(c.rhs, high.value());
    }
  }
  return false;
}

}  // namespace

PassStatus check_infeasible_constraints(const Model& model) {
  InterruptPoll poll;
  for (const auto& [name, constraint] : model.constraints.data) {
    // Asked with no lock held: the hook may run Python signal handlers.
    OV_TRY_EXTERNAL(poll.step(1 + constraint.lhs.linear.biases.size()));
    if (has_quadratic_terms(constraint.lhs) || has_higher_order_terms(constraint.lhs)) continue;
    if (!OV_TRY_EXTERNAL(infeasible(constraint, *model.environment.read()))) continue;
    std::string reason = "constraint '" + name + "' is infeasible: LHS range cannot satisfy '";
    reason += comparator_symbol(constraint.comparator);
    reason += ' ';
    append_number_text(reason, constraint.rhs);
    reason += '\'';
    return fail(TranspileError::infeasible(std::string(kCheckInfeasibleConstraintsName),
                                           std::move(reason)));
  }
  return {};
}

PassStatus CheckInfeasibleConstraintsAnalysis::run(const Model& model, const PassContext&,
                                                   PassContext& context) const {
  if (auto checked = check_infeasible_constraints(model); !checked) return checked;
  context.insert_value(std::string(kCheckInfeasibleConstraintsId), AnalysisMarker{});
  return {};
}

}  // namespace ov
