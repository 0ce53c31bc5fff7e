// The equality-constraints-to-quadratic-penalty transformation.
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"

#include "transform/analysis/max_bias/max_bias_analysis.hpp"

namespace ov {

PassStatus EqualityConstraintsToQuadraticPenaltyPass::apply(Model& model, const PassContext& context,
                                                            double penalty_scaling) {
  const double max_bias = *OV_TRY(context.get<double>(kMaxBiasId));
  const double weight = max_bias == 0.0 ? 1.0 : max_bias;
  const double factor = weight * penalty_scaling;
  // Constraints leave the collection in collection order; removed in one pass at the end, as
  // one removal at a time would shift the rest each time.
  auto& data = model.constraints.data;
  size_t moved = 0;
  const auto remove_moved = [&] {
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(moved));
  };
  for (auto it = data.begin(); it != data.end(); ++it, ++moved) {
    const Constraint& c = it->second;
    if (c.comparator != Comparator::Eq) {
      remove_moved();
      return fail(TranspileError::external(PassError::transformation(
          "equality-constraints-to-quadratic-penalty",
          "cannot move inequality constraints to objective. Transform inequality constraints to "
          "equality constraints first.")));
    }
    Expression difference = c.lhs.clone();
    difference.offset = difference.offset - c.rhs;
    Expression penalty = difference.clone();
    Status added = penalty.mul_assign(difference);
    if (added) {
      penalty.scale(factor);
      added = model.objective.add_assign(penalty);
    }
    if (!added) {
      remove_moved();
      return fail(TranspileError::external(std::move(added).error()));
    }
  }
  remove_moved();
  return {};
}

PassResult<ErasedArtifact> EqualityConstraintsToQuadraticPenaltyPass::run(
    Model& model, const PassContext& context) const {
  if (auto applied = apply(model, context, penalty_scaling_); !applied) return fail(std::move(applied).error());
  return ErasedArtifact{std::string(kEqualityPenaltyId), {}};
}

}  // namespace ov
