// The reduce-inverted-binary transformation: every inverted-binary variable replaced by one
// minus its binary twin.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kReduceInvertedBinaryId = "orvela::reduce-inverted-binary";

class ReduceInvertedBinaryPass final : public TransformationPassInterface {
 public:
  /// Substitutes 1 − twin for each InvertedBinary variable, in index order. One without a twin
  /// fails (`InvalidInversion` with its name) before anything changes.
  [[nodiscard]] static PassStatus apply(Model& model);

  std::string_view id() const override { return kReduceInvertedBinaryId; }
  std::string_view name() const override { return "reduce-inverted-binary"; }
  std::span<const std::string> required() const override { return {}; }
  std::span<const std::string> invalidates() const override { return {}; }
  /// Artifact without data.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;
};

}  // namespace ov
