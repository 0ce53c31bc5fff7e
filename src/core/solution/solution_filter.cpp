// Keeping the samples of a solution that a mask selects.
#include "base/interrupt.hpp"
#include "core/solution/row_mask.hpp"
#include "core/solution/solution.hpp"

namespace ov {

Result<Solution> Solution::filter(std::span<const uint8_t> mask) const {
  if (mask.size() != num_samples())
    return fail(Error::computation("The mask's length does not match the number of samples"));

  // One list at a time, with a step of the poll before each: millions of samples take a while.
  InterruptPoll poll;
  const auto step = [&](size_t entries) { return poll.step(1 + entries / 64); };
  Solution out;
  out.samples.reserve(samples.size());
  for (const auto& [name, column] : samples) {
    OV_TRY(step(column.size()));
    SampleColumn kept(column.kind());
    kept.values_ = select_rows(column.values_, mask);
    out.samples.insert({name, std::move(kept)});
  }
  OV_TRY(step(counts.size()));
  out.counts = select_rows(counts, mask);
  if (raw_energies) out.raw_energies = select_rows(*raw_energies, mask);
  if (obj_values) out.obj_values = select_rows(*obj_values, mask);
  if (feasible) out.feasible = select_rows(*feasible, mask);
  for (const auto& [name, flags] : constraints) {
    OV_TRY(step(flags.size()));
    out.constraints.emplace(name, select_rows(flags, mask));
  }
  for (const auto& [name, flags] : variable_bounds) {
    OV_TRY(step(flags.size()));
    out.variable_bounds.emplace(name, select_rows(flags, mask));
  }
  out.timing = timing;
  out.sense = sense;
  return out;
}

}  // namespace ov
