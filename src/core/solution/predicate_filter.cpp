// Filtering by feasibility, and the private copy a predicate filter asks about.
#include "core/solution/predicate_filter.hpp"

namespace ov {

Result<Solution> filter_feasible(const Solution& solution) {
  if (!solution.feasible)
    return fail(Error::computation("no feasible information on solution, evaluate first."));
  return solution.filter(*solution.feasible);
}

Result<SolutionHandle> snapshot(const SolutionHandle& handle) {
  InterruptPoll poll;
  Solution copy = OV_TRY(handle.read()->clone(poll));
  return SolutionHandle::make(std::move(copy));
}

}  // namespace ov
