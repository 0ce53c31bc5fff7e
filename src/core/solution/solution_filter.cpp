// Keeping the samples of a solution that a mask selects.
#include "base/interrupt.hpp"
#include "core/solution/flag_map_order.hpp"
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
  // The names stored in the source's order, as storing each with its rows would store them.
  const auto kept_flags = [&](const FlagMap& from, FlagMap& into) -> Status {
    const std::vector<FlagList*> lists =
        OV_TRY(store_flag_names(into, OV_TRY(entry_names(from, poll)), poll));
    size_t j = 0;
    for (const auto& [name, flags] : from) {
      OV_TRY(step(flags.size()));
      *lists[j++] = select_rows(flags, mask);
    }
    return {};
  };
  OV_TRY(kept_flags(constraints, out.constraints));
  OV_TRY(kept_flags(variable_bounds, out.variable_bounds));
  out.timing = timing;
  out.sense = sense;
  return out;
}

}  // namespace ov
