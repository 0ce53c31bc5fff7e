// `PySolution`'s column edits in place and `aggregate`. A variable's name and type are read from
// its environment before the solution is locked; each column is stored under one write lock.
#include <utility>

#include "core/solution/solution_edit.hpp"
#include "python/sol/build_fault.hpp"
#include "python/sol/solution_members.hpp"

namespace ov::py::solution_members {

namespace {

PyResult<void> add_one(SolutionHandle& self, const SampleKey& key, const std::vector<double>& data,
                       std::optional<Vtype> vtype) {
  const ColumnTarget target = OV_TRY(as_py_result(add_var_target(key, vtype)));
  return from_build(add_column(*self.write(), target, data));
}

Result<void> remove_one(SolutionHandle& self, const SampleKey& key) {
  const std::string name = OV_TRY(key.name());
  (void)self.write()->samples.take(name);
  return {};
}

}  // namespace

Result<Solution> aggregate(const SolutionHandle& self) {
  InterruptPoll poll;
  return self.read()->aggregated(poll);
}

PyResult<void> add_var(SolutionHandle& self, SampleKey var, ListOf<double> data,
                       Optional<Vtype> vtype) {
  return add_one(self, var, data.items, vtype);
}

// Position by position, up to the shortest of the three lists; the columns stored before a
// failure or a stop stay.
PyResult<void> add_vars(SolutionHandle& self, ListOf<SampleKey> vars, ListOf<ListOf<double>> data,
                        Optional<ListOf<Optional<Vtype>>> vtypes) {
  size_t n = std::min(vars.items.size(), data.items.size());
  if (vtypes) n = std::min(n, vtypes->items.size());
  InterruptPoll poll;
  for (size_t i = 0; i < n; ++i) {
    OV_TRY(as_py_result(poll.step(1 + data.items[i].items.size())));
    const std::optional<Vtype> vtype = vtypes ? vtypes->items[i] : std::nullopt;
    OV_TRY(add_one(self, vars.items[i], data.items[i].items, vtype));
  }
  return {};
}

Result<void> remove_var(SolutionHandle& self, SampleKey var) { return remove_one(self, var); }

// Key by key, each removal under its own write lock; the removals before a failure or a stop
// stay.
Result<void> remove_vars(SolutionHandle& self, ListOf<SampleKey> vars) {
  InterruptPoll poll;
  for (const SampleKey& key : vars.items) {
    OV_TRY(poll.step());
    OV_TRY(remove_one(self, key));
  }
  return {};
}

}  // namespace ov::py::solution_members
