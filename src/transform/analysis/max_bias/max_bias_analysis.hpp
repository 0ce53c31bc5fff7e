// The max-bias analysis: the largest absolute coefficient of the objective, the weight of the
// equality penalty.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kMaxBiasId = "orvela::max-bias";

/// The largest |c| over the nonzero, non-NaN coefficients (linear, then quadratic row by row,
/// then higher-order); the offset does not enter; 0 without such coefficients. Steps `poll` (an
/// objective of millions of terms takes a while to read): `Interrupted` when it asks to stop.
[[nodiscard]] Result<double> max_bias(const Expression& objective, InterruptPoll& poll);

class MaxBiasAnalysis final : public AnalysisPassInterface {
 public:
  std::string_view name() const override { return "max-bias"; }
  std::string_view provides() const override { return kMaxBiasId; }
  std::span<const std::string> required() const override { return {}; }
  /// Stores `max_bias` of the objective as a `double`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;
};

}  // namespace ov
