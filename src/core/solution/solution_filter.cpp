// Keeping the samples of a solution that a mask selects.
#include "core/solution/row_mask.hpp"
#include "core/solution/solution.hpp"

namespace ov {

Result<Solution> Solution::filter(std::span<const uint8_t> mask) const {
  if (mask.size() != num_samples())
    return fail(Error::computation("The mask's length does not match the number of samples"));

  Solution out;
  out.samples.reserve(samples.size());
  for (const auto& [name, column] : samples) {
    SampleColumn kept(column.kind());
    kept.values_ = select_rows(column.values_, mask);
    out.samples.insert({name, std::move(kept)});
  }
  out.counts = select_rows(counts, mask);
  if (raw_energies) out.raw_energies = select_rows(*raw_energies, mask);
  if (obj_values) out.obj_values = select_rows(*obj_values, mask);
  if (feasible) out.feasible = select_rows(*feasible, mask);
  for (const auto& [name, flags] : constraints)
    out.constraints.emplace(name, select_rows(flags, mask));
  for (const auto& [name, flags] : variable_bounds)
    out.variable_bounds.emplace(name, select_rows(flags, mask));
  out.timing = timing;
  out.sense = sense;
  return out;
}

}  // namespace ov
