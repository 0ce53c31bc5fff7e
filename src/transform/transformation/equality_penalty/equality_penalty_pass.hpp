// The equality-constraints-to-quadratic-penalty transformation: every equality constraint moved
// into the objective as its squared difference, weighted.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kEqualityPenaltyId =
    "orvela::equality-constraints-to-quadratic-penalty";
inline constexpr std::string_view kEqualityPenaltyName =
    "equality-constraints-to-quadratic-penalty";

class EqualityConstraintsToQuadraticPenaltyPass final : public TransformationPassInterface {
 public:
  /// Requires "orvela::max-bias", the weight of the penalties.
  explicit EqualityConstraintsToQuadraticPenaltyPass(double penalty_scaling)
      : penalty_scaling_(penalty_scaling), requires_{"orvela::max-bias"} {}

  double penalty_scaling() const noexcept { return penalty_scaling_; }

  /// Adds f·(lhs − rhs)² to the objective for each constraint in collection order and removes
  /// it, f being the max-bias result (1 when it is 0) times `penalty_scaling`, negated for a
  /// maximising model so that a violation never improves the objective. An inequality fails the
  /// run, the equalities before it already moved. A stopped run (`Interrupted`) leaves a model
  /// only fit to be dropped.
  [[nodiscard]] static PassStatus apply(Model& model, const PassContext& context,
                                        double penalty_scaling);

  std::string_view id() const override { return kEqualityPenaltyId; }
  std::string_view name() const override { return kEqualityPenaltyName; }
  std::span<const std::string> required() const override { return requires_; }
  std::span<const std::string> invalidates() const override { return {}; }
  /// Artifact without data.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;

 private:
  double penalty_scaling_;
  std::vector<std::string> requires_;
};

}  // namespace ov
