// An expression on every sample of a solution: one column plan, then the samples in blocks of
// `BlockEvaluator::kLanes`, each lane keeping the add order of `evaluate`.
#include "core/expression/evaluate_samples.hpp"

#include <algorithm>
#include <string>

#include "core/expression/evaluate.hpp"
#include "core/solution/sample_view.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

Result<std::vector<double>> evaluate_samples(const Expression& expr, const Solution& solution) {
  InterruptPoll poll;
  uint32_t next_idx = 0;
  const std::vector<NamedSlot> plan = OV_TRY(named_slots(expr, next_idx, poll));
  const size_t n = solution.num_samples();
  std::vector<double> out(n);
  if (n == 0) return out;

  std::vector<const SampleColumn*> columns;
  columns.reserve(plan.size());
  for (const NamedSlot& entry : plan) {
    const auto it = solution.samples.find(entry.name);
    if (it == solution.samples.end()) return fail(Error::variable_not_existing(entry.name));
    if (it->second.size() < n) [[unlikely]]
      return fail(
          row_beyond_list(it->second.size(), "column '" + entry.name + "'", it->second.size()));
    columns.push_back(&it->second);
  }

  constexpr size_t L = BlockEvaluator::kLanes;
  const BlockEvaluator evaluator = OV_TRY(BlockEvaluator::make(expr, poll));
  // Values interleaved by variable; indices the plan does not name stay 0.0 and are never read.
  std::vector<double> block;
  OV_TRY(polled_assign(block, static_cast<size_t>(next_idx) * L, 0.0, poll));
  double values[L];
  // Terms walked per block, each column copied as one: the unit of work between polls.
  const uint64_t work = 1 + plan.size() + expr.stored_terms();
  for (size_t k0 = 0; k0 < n; k0 += L) {
    OV_TRY(poll.step(work));
    const size_t lanes = std::min(L, n - k0);
    for (size_t p = 0; p < plan.size(); ++p) {
      const std::span<const double> source = columns[p]->values();
      double* dst = block.data() + static_cast<size_t>(plan[p].idx) * L;
      if (plan[p].inverted) {
        for (size_t s = 0; s < lanes; ++s) dst[s] = 1.0 - source[k0 + s];
      } else {
        for (size_t s = 0; s < lanes; ++s) dst[s] = source[k0 + s];
      }
    }
    OV_TRY(evaluator.evaluate(block.data(), values, poll, 1));
    std::copy_n(values, lanes, out.begin() + static_cast<ptrdiff_t>(k0));
  }
  return out;
}

}  // namespace ov
