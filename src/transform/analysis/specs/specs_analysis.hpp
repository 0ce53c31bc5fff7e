// The specs analysis: the model's specification, stored under "orvela::specs".
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kSpecsId = "orvela::specs";

class SpecsAnalysis final : public AnalysisPassInterface {
 public:
  std::string_view name() const override { return "specs"; }
  std::string_view provides() const override { return kSpecsId; }
  std::span<const std::string> required() const override { return {}; }
  /// Stores `Model::specs` as a `ModelSpecs`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;
};

}  // namespace ov
