// Filtering by feasibility, and the private copy a predicate filter asks about.
#include "core/solution/predicate_filter.hpp"

namespace ov {

Result<Solution> filter_feasible(const Solution& solution) {
  if (!solution.feasible)
    return fail(Error::computation("no feasible information on solution, evaluate first."));
  return solution.filter(*solution.feasible);
}

SolutionHandle snapshot(const SolutionHandle& handle) {
  Solution copy = handle.read()->clone();
  return SolutionHandle::make(std::move(copy));
}

}  // namespace ov
