// The ge-to-le-constraints transformation: every greater-or-equal constraint negated into a
// less-or-equal one.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kGeToLeConstraintsId = "orvela::ge-to-le-constraints";

class GeToLeConstraintsPass final : public TransformationPassInterface {
 public:
  /// lhs >= rhs becomes −lhs <= −rhs; name and automatic-name flag stay.
  [[nodiscard]] static PassStatus apply(ConstraintCollection& constraints);

  std::string_view id() const override { return kGeToLeConstraintsId; }
  std::string_view name() const override { return "ge-to-le-constraints"; }
  std::span<const std::string> required() const override { return {}; }
  std::span<const std::string> invalidates() const override { return {}; }
  /// Artifact without data.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;
};

}  // namespace ov
