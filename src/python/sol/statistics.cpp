// `PySolution`'s statistics, each computed under the solution's read lock.
#include "core/solution/statistics.hpp"

#include "python/sol/solution_members.hpp"

namespace ov::py::solution_members {

// The guard from `read()` lives until the end of the statement, so the lock covers just this core
// call.
Result<double> expectation_value(const SolutionHandle& self, ValueSource value_toggle) {
  return ov::expectation_value(*self.read(), value_toggle);
}

Result<double> temperature_weighted(const SolutionHandle& self, double beta,
                                    ValueSource value_toggle) {
  return ov::temperature_weighted(*self.read(), beta, value_toggle);
}

Result<double> cvar(const SolutionHandle& self, double alpha, ValueSource value_toggle) {
  return ov::cvar(*self.read(), alpha, value_toggle);
}

Result<double> feasibility_ratio(const SolutionHandle& self) {
  return ov::feasibility_ratio(*self.read());
}

Result<std::string> highest_constraint_violation(const SolutionHandle& self) {
  return ov::highest_constraint_violation(*self.read());
}

// The rows under the lock; the views (on the same solution) made after it is released.
Result<std::optional<std::vector<ResultRef>>> best(const SolutionHandle& self) {
  // The row indices are copied out; the lock is released at the end of this statement.
  const std::optional<std::vector<size_t>> rows = OV_TRY(best_rows(*self.read()));
  if (!rows) return std::optional<std::vector<ResultRef>>();
  std::vector<ResultRef> views;
  views.reserve(rows->size());
  InterruptPoll poll;
  for (const size_t row : *rows) {
    // The hook is asked once per row, so a long list of best rows can be interrupted.
    OV_TRY(poll.step());
    views.push_back(ResultRef{self, row});
  }
  return std::optional<std::vector<ResultRef>>(std::move(views));
}

}  // namespace ov::py::solution_members
