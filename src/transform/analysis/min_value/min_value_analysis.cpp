// The min-value-for-constraint analysis.
#include "transform/analysis/min_value/min_value_analysis.hpp"

#include "base/interrupt.hpp"
#include "transform/analysis/lhs_range.hpp"

namespace ov {

PassResult<MinConstraintValues> min_value_for_constraints(const Model& model) {
  MinConstraintValues values;
  // The values keep the constraints' collection order, because each name is inserted as the loop
  // meets it.
  values.reserve(model.constraints.size());
  InterruptPoll poll;
  for (const auto& [name, constraint] : model.constraints.data) {
    // Asked with no lock held: the hook may run Python signal handlers.
    OV_TRY_EXTERNAL(poll.step(1 + constraint.lhs.linear.biases.size()));
    // The first nonlinear constraint ends the pass, and the values gathered so far are dropped.
    if (auto refusal = nonlinear_refusal(name, constraint.lhs)) {
      return fail(TranspileError::external(
          PassError::analysis("min-value-for-constraint", std::move(*refusal))));
    }
    // The read lock lives only for this call, so the next poll runs with no lock held. A needed
    // unbounded bound stores Unbounded rather than failing.
    const Bound smallest = OV_TRY_EXTERNAL(
        linear_range_end(constraint.lhs, *model.environment.read(), RangeEnd::Smallest));
    values.insert_or_assign(name, smallest);
  }
  return values;
}

PassStatus MinValueForConstraintAnalysis::run(const Model& model, const PassContext&,
                                              PassContext& context) const {
  // A failure is returned as it is, with nothing stored.
  MinConstraintValues values = OV_TRY(min_value_for_constraints(model));
  context.insert_value(std::string(kMinValueForConstraintId), std::move(values));
  return {};
}

}  // namespace ov
