// Joining solutions.
#include "core/solution/merge.hpp"

#include <algorithm>
#include <string>

#include "base/interrupt.hpp"

namespace ov {

namespace {

template <class T>
void append_optional(std::optional<std::vector<T>>& into,
                     const std::optional<std::vector<T>>& from) {
  if (!into) return;
  if (!from) {
    into.reset();
    return;
  }
  into->insert(into->end(), from->begin(), from->end());
}

void append_flags(FlagMap& into, const FlagMap& from) {
  for (const auto& [name, flags] : from) {
    FlagList& list = into[name];
    list.insert(list.end(), flags.begin(), flags.end());
  }
}

// Lists shorter than the joined samples come from names that some inputs lack.
void drop_short(FlagMap& flags, size_t n) {
  std::erase_if(flags, [n](const auto& entry) { return entry.second.size() != n; });
}

std::vector<std::string> sorted_names(const Solution& s) {
  std::vector<std::string> names = s.variable_names();
  std::sort(names.begin(), names.end());
  return names;
}

[[gnu::cold]] Error other_kind(ColumnKind kind) {
  constexpr std::string_view kLower[] = {"binary", "spin", "integer", "real"};
  return Error::dtype(std::string(kLower[static_cast<uint8_t>(kind)]));
}

}  // namespace

Result<Solution> merge_solutions(std::vector<Solution> inputs,
                                 const std::optional<ModelHandle>& model,
                                 std::optional<double> tol) {
  if (inputs.empty()) return Solution{};
  Solution result = std::move(inputs.front());
  const std::vector<std::string> names = sorted_names(result);
  InterruptPoll poll;
  for (size_t k = 1; k < inputs.size(); ++k) {
    const Solution& next = inputs[k];
    OV_TRY(poll.step(1 + next.num_samples() * next.samples.size()));
    if (next.sense != result.sense)
      return fail(Error::unsupported_operation("solutions with different sense cannot be merged."));
    if (sorted_names(next) != names)
      return fail(
          Error::unsupported_operation("solutions with different variables cannot be merged."));
    for (const auto& [name, column] : next.samples) {
      OV_TRY(poll.step(1 + column.size() / 64));
      SampleColumn& into = result.samples.find(name).value();
      if (column.empty()) continue;
      if (column.kind() != into.kind()) return fail(other_kind(column.kind()));
      for (const double v : column.values()) into.push_rounded(v);
    }
    append_flags(result.constraints, next.constraints);
    append_flags(result.variable_bounds, next.variable_bounds);
    result.counts.insert(result.counts.end(), next.counts.begin(), next.counts.end());
    append_optional(result.raw_energies, next.raw_energies);
    append_optional(result.obj_values, next.obj_values);
    append_optional(result.feasible, next.feasible);
    if (result.timing && next.timing) {
      result.timing->append(*next.timing);
    } else {
      result.timing.reset();
    }
  }
  const size_t n = result.num_samples();
  drop_short(result.constraints, n);
  drop_short(result.variable_bounds, n);
  OV_TRY(result.aggregate(poll));
  if (!model) return result;
  const auto m = model->read();
  return m->evaluate(std::move(result), tol);
}

}  // namespace ov
