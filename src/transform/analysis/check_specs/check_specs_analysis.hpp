// The check-specs analysis: the model's specification measured against a requirement.
#pragma once

#include "core/model/model_specs.hpp"
#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kCheckSpecsId = "orvela::check-specs";

/// Success when the model's specs meet every present item of `required` (equal sense; types,
/// inverted twins counted as InvertedBinary, and constraint kinds a subset; degrees and
/// variable count not above the required numbers).
/// Otherwise `External` around `PassError::Analysis` "check-specs" with one line per failing
/// item, the model's value first.
[[nodiscard]] PassStatus check_specs(const ModelSpecs& required, const Model& model);

class CheckModelSpecsAnalysis final : public AnalysisPassInterface {
 public:
  explicit CheckModelSpecsAnalysis(ModelSpecs specs) noexcept : specs_(specs) {}

  const ModelSpecs& specs() const noexcept { return specs_; }

  std::string_view name() const override { return "check-specs"; }
  std::string_view provides() const override { return kCheckSpecsId; }
  std::span<const std::string> required() const override { return {}; }
  /// `check_specs`; on success stores an `AnalysisMarker`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;

 private:
  ModelSpecs specs_;
};

}  // namespace ov
