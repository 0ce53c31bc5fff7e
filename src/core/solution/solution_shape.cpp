// The lengths of a solution's per-sample lists against its number of samples.
#include "core/solution/solution.hpp"

namespace ov {

namespace {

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
  if (samples.empty()) return std::nullopt;
  const size_t n = num_samples();
  for (const auto& [name, column] : samples)
    if (column.size() != n) return mismatch("column", name, column.size(), n);
  if (counts.size() != n) return mismatch("counts", {}, counts.size(), n);
  if (obj_values && obj_values->size() != n)
    return mismatch("obj_values", {}, obj_values->size(), n);
  if (raw_energies && raw_energies->size() != n)
    return mismatch("raw_energies", {}, raw_energies->size(), n);
  if (feasible && feasible->size() != n) return mismatch("feasible", {}, feasible->size(), n);
  for (const auto& [name, flags] : constraints)
    if (flags.size() != n) return mismatch("constraint", name, flags.size(), n);
  for (const auto& [name, flags] : variable_bounds)
    if (flags.size() != n) return mismatch("bound", name, flags.size(), n);
  return std::nullopt;
}

}  // namespace ov
