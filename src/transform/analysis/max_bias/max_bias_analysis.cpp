// The max-bias analysis.
#include "transform/analysis/max_bias/max_bias_analysis.hpp"

#include <cmath>

namespace ov {

double max_bias(const Expression& objective) {
  double m = 0.0;
  const auto take = [&](double c) {
    if (c != 0.0 && !std::isnan(c)) m = std::max(m, std::fabs(c));
  };
  for (const OneVarTerm& term : objective.linear.biases) take(term.bias);
  if (objective.quadratic) {
    for (const TwoVarTerm& row : objective.quadratic->adj) {
      for (const OneVarTerm& entry : row.neighborhood) take(entry.bias);
    }
  }
  if (objective.higher_order) {
    for (const auto& [key, c] : objective.higher_order->entries) take(c);
  }
  return m;
}

PassStatus MaxBiasAnalysis::run(const Model& model, const PassContext&,
                                PassContext& context) const {
  context.insert_value(std::string(kMaxBiasId), max_bias(model.objective));
  return {};
}

}  // namespace ov
