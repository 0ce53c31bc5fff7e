// The lengths of a solution's per-sample lists against its number of samples.
#include "core/solution/solution.hpp"

namespace ov {

namespace {

// The description is the kind alone, or the kind followed by the name in single quotes, as in
// column 'x'; an empty name adds nothing.
[[gnu::cold]] LengthMismatch mismatch(std::string_view kind, std::string_view name, size_t length,
                                      size_t n) {
  std::string what(kind);
  if (!name.empty()) {
    what += " '";
    what += name;
    what += '\'';
  }
  return LengthMismatch{std::move(what), length, n};
}

}  // namespace

std::optional<LengthMismatch> Solution::first_length_mismatch() const {
  // Runs the polled check with `InterruptPoll::never()` and dereferences its result without
  // testing for an error.
  InterruptPoll never = InterruptPoll::never();
  return *first_length_mismatch(never);
}

Result<std::optional<LengthMismatch>> Solution::first_length_mismatch(InterruptPoll& poll) const {
  using Found = std::optional<LengthMismatch>;
  // A solution without columns reports no mismatch, whatever the lengths of its other lists.
  if (samples.empty()) return Found();
  const size_t n = num_samples();
  // Lists are checked in a fixed order (columns, counts, the present optional lists, constraints,
  // then bounds), and only the first mismatch is returned; an absent optional list is skipped.
  for (const auto& [name, column] : samples) {
    OV_TRY(poll.step());
    if (column.size() != n) return Found(mismatch("column", name, column.size(), n));
  }
  if (counts.size() != n) return Found(mismatch("counts", {}, counts.size(), n));
  if (obj_values && obj_values->size() != n)
    return Found(mismatch("obj_values", {}, obj_values->size(), n));
  if (raw_energies && raw_energies->size() != n)
    return Found(mismatch("raw_energies", {}, raw_energies->size(), n));
  if (feasible && feasible->size() != n)
    return Found(mismatch("feasible", {}, feasible->size(), n));
  for (const auto& [name, flags] : constraints) {
    OV_TRY(poll.step());
    if (flags.size() != n) return Found(mismatch("constraint", name, flags.size(), n));
  }
  for (const auto& [name, flags] : variable_bounds) {
    OV_TRY(poll.step());
    if (flags.size() != n) return Found(mismatch("bound", name, flags.size(), n));
  }
  return Found();
}

}  // namespace ov
