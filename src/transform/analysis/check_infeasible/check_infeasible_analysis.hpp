// The check-infeasibile-constraints analysis (spelled so): no constraint may be impossible to
// satisfy over the bounds of its variables.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kCheckInfeasibleConstraintsName = "check-infeasibile-constraints";
inline constexpr std::string_view kCheckInfeasibleConstraintsId =
    "orvela::check-infeasibile-constraints";

/// The first constraint, in collection order, whose right side lies outside the finite range of
/// its left side (its linear terms' range shifted by its constant) by more than the tolerance
/// rule of evaluation allows (default tolerance) fails with `TranspileError::Infeasible`: a
/// constraint some value of that range meets under the rule passes. Constraints with nonzero
/// quadratic or higher-order terms pass: a range of the linear terms alone says nothing about
/// them (a·b >= 1 over binaries is feasible).
[[nodiscard]] PassStatus check_infeasible_constraints(const Model& model);

class CheckInfeasibleConstraintsAnalysis final : public AnalysisPassInterface {
 public:
  std::string_view name() const override { return kCheckInfeasibleConstraintsName; }
  std::string_view provides() const override { return kCheckInfeasibleConstraintsId; }
  std::span<const std::string> required() const override { return {}; }
  /// `check_infeasible_constraints`; on success stores an `AnalysisMarker`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;
};

}  // namespace ov
