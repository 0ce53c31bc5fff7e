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

Status append_flags(FlagMap& into, const FlagMap& from, InterruptPoll& poll) {
  for (const auto& [name, flags] : from) {
    OV_TRY(poll.step(1 + flags.size() / 64));
    FlagList& list = into[name];
    list.insert(list.end(), flags.begin(), flags.end());
  }
  return {};
}

// Lists shorter than the joined samples come from names that some inputs lack.
void drop_short(FlagMap& flags, size_t n) {
  std::erase_if(flags, [n](const auto& entry) { return entry.second.size() != n; });
}

// Whether `next` has the columns of `first` by name, in any order: the names of a solution are
// distinct, so as many names all found among the first's are the same set. A probe per name,
// where sorting both lists took n log n with no poll.
Result<bool> same_names(const Solution& first, const Solution& next, InterruptPoll& poll) {
  if (next.samples.size() != first.samples.size()) return false;
  for (const auto& [name, column] : next.samples) {
    OV_TRY(poll.step());
    if (!first.samples.contains(name)) return false;
  }
  return true;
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
  InterruptPoll poll;
  for (size_t k = 1; k < inputs.size(); ++k) {
    const Solution& next = inputs[k];
    OV_TRY(poll.step());
    if (next.sense != result.sense)
      return fail(Error::unsupported_operation("solutions with different sense cannot be merged."));
    if (!OV_TRY(same_names(result, next, poll)))
      return fail(
          Error::unsupported_operation("solutions with different variables cannot be merged."));
    for (const auto& [name, column] : next.samples) {
      OV_TRY(poll.step(1 + column.size() / 64));
      SampleColumn& into = result.samples.find(name).value();
      if (column.empty()) continue;
      if (column.kind() != into.kind()) return fail(other_kind(column.kind()));
      for (const double v : column.values()) into.push_rounded(v);
    }
    OV_TRY(append_flags(result.constraints, next.constraints, poll));
    OV_TRY(append_flags(result.variable_bounds, next.variable_bounds, poll));
    result.counts.insert(result.counts.end(), next.counts.begin(), next.counts.end());
    append_optional(result.raw_energies, next.raw_energies);
    append_optional(result.obj_values, next.obj_values);
    append_optional(result.feasible, next.feasible);
    if (result.timing && next.timing) {
      result.timing->append(*next.timing);
    } else {
      result.timing.reset();
    }
    // Freed here, between polls, rather than every input at once when the merge returns.
    inputs[k] = Solution{};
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
