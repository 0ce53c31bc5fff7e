// The max-bias analysis.
#include "transform/analysis/max_bias/max_bias_analysis.hpp"

#include <cmath>

#include "base/interrupt.hpp"

namespace ov {

Result<double> max_bias(const Expression& objective, InterruptPoll& poll) {
  // Starting at 0.0 gives 0 for an objective with no counted coefficient, and a maximum of
  // absolute values never falls below it.
  double m = 0.0;
  const auto take = [&](double c) {
    // Example: the coefficients 3, −7 and NaN leave m at 7.
    if (c != 0.0 && !std::isnan(c)) m = std::max(m, std::fabs(c));
  };
  for (const OneVarTerm& term : objective.linear.biases) {
    OV_TRY(poll.step());
    take(term.bias);
  }
  if (objective.quadratic) {
    for (const TwoVarTerm& row : objective.quadratic->adj) {
      // A row weighs 1 plus one per 16 entries, so a row of 40 entries steps the poll by 3.
      OV_TRY(poll.step(1 + row.neighborhood.size() / 16));
      for (const OneVarTerm& entry : row.neighborhood) take(entry.bias);
    }
  }
  if (objective.higher_order) {
    for (const auto& [key, c] : objective.higher_order->entries) {
      OV_TRY(poll.step());
      take(c);
    }
  }
  return m;
}

PassStatus MaxBiasAnalysis::run(const Model& model, const PassContext&,
                                PassContext& context) const {
  InterruptPoll poll;
  // An interrupt is wrapped as an external failure, and nothing is stored.
  const double largest = OV_TRY_EXTERNAL(max_bias(model.objective, poll));
  context.insert_value(std::string(kMaxBiasId), largest);
  return {};
}

}  // namespace ov
