// Joining solutions.
#include "core/solution/merge.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

namespace {

// Appends a list a piece at a time, with a step of `poll` before each. The room at least doubles
// when it grows: reserved to the size needed, it would move the whole list again for every input
// of a merge of many.
template <class T>
Status append_list(std::vector<T>& into, const std::vector<T>& from, InterruptPoll& poll) {
  constexpr size_t kPiece = size_t{1} << 16;
  OV_TRY(polled_reserve_more(into, from.size(), poll));
  for (size_t lo = 0; lo < from.size(); lo += kPiece) {
    const size_t hi = std::min(from.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    into.insert(into.end(), from.begin() + lo, from.begin() + hi);
  }
  return {};
}

template <class T>
Status append_optional(std::optional<std::vector<T>>& into,
                       const std::optional<std::vector<T>>& from, InterruptPoll& poll) {
  if (!into) return {};
  if (!from) {
    into.reset();
    return {};
  }
  return append_list(*into, *from, poll);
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
Status drop_short(FlagMap& flags, size_t n, InterruptPoll& poll) {
  for (auto it = flags.begin(); it != flags.end();) {
    OV_TRY(poll.step());
    it = it->second.size() != n ? flags.erase(it) : std::next(it);
  }
  return {};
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

// `next` appended to `result`, after the checks that it may be.
Status append_solution(Solution& result, const Solution& next, InterruptPoll& poll) {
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
  OV_TRY(append_list(result.counts, next.counts, poll));
  OV_TRY(append_optional(result.raw_energies, next.raw_energies, poll));
  OV_TRY(append_optional(result.obj_values, next.obj_values, poll));
  OV_TRY(append_optional(result.feasible, next.feasible, poll));
  if (result.timing && next.timing) {
    result.timing->append(*next.timing);
  } else {
    result.timing.reset();
  }
  return {};
}

Result<Solution> finish_merge(Solution result, const std::optional<ModelHandle>& model,
                              std::optional<double> tol, InterruptPoll& poll) {
  const size_t n = result.num_samples();
  OV_TRY(drop_short(result.constraints, n, poll));
  OV_TRY(drop_short(result.variable_bounds, n, poll));
  OV_TRY(result.aggregate(poll));
  if (!model) return result;
  const auto m = model->read();
  return m->evaluate(std::move(result), tol);
}

}  // namespace

Result<Solution> merge_solutions(std::vector<Solution> inputs,
                                 const std::optional<ModelHandle>& model,
                                 std::optional<double> tol) {
  if (inputs.empty()) return Solution{};
  Solution result = std::move(inputs.front());
  InterruptPoll poll;
  for (size_t k = 1; k < inputs.size(); ++k) {
    OV_TRY(append_solution(result, inputs[k], poll));
    // Freed here, between polls, rather than every input at once when the merge returns.
    inputs[k] = Solution{};
  }
  return finish_merge(std::move(result), model, tol, poll);
}

Result<Solution> merge_shared_solutions(std::span<const SolutionHandle> inputs,
                                        const std::optional<ModelHandle>& model,
                                        std::optional<double> tol) {
  if (inputs.empty()) return Solution{};
  InterruptPoll poll;
  Solution result = OV_TRY(inputs.front().read()->clone(poll));
  for (size_t k = 1; k < inputs.size(); ++k)
    OV_TRY(append_solution(result, *inputs[k].read(), poll));
  return finish_merge(std::move(result), model, tol, poll);
}

}  // namespace ov
