// The min-value-for-constraint analysis: the smallest value of every constraint's left side,
// the lower bounds of the slack variables that le-to-eq-constraints adds.
#pragma once

#include "core/environment/bound.hpp"
#include "core/utils/ordered_map.hpp"
#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kMinValueForConstraintId = "orvela::min-value-for-constraint";

// Constraint name to the smallest value of its left side's linear terms, in collection order.
using MinConstraintValues = OrderedStringMap<Bound>;

/// Every constraint, whatever its comparator; one with a nonzero quadratic or higher-order
/// coefficient fails with `PassError::Analysis` "min-value-for-constraint" (constraints must
/// be linear).
[[nodiscard]] PassResult<MinConstraintValues> min_value_for_constraints(const Model& model);

class MinValueForConstraintAnalysis final : public AnalysisPassInterface {
 public:
  std::string_view name() const override { return "min-value-for-constraint"; }
  std::string_view provides() const override { return kMinValueForConstraintId; }
  std::span<const std::string> required() const override { return {}; }
  /// Stores `min_value_for_constraints` as a `MinConstraintValues`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;
};

}  // namespace ov
