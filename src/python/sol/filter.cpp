// `PySolution.filter` and `filter_feasible`. The callable is asked about a private copy of the
// solution with no lock held, so it may read (or even change) the solution without waiting on
// the filter; its views keep showing the solution as the filter found it.
#include <string>
#include <utility>

#include "core/solution/predicate_filter.hpp"
#include "python/error/into_py_err.hpp"
#include "python/sol/solution_members.hpp"

namespace ov::py::solution_members {

namespace {

// A failure of the callable (or of its result's check) as `Computation` with the Python error's
// text, carrying the Python error as its cause; a stop is raised as itself.
Error callable_failure(PendingPyError error) {
  return python_failure(std::move(error), &Error::computation);
}

}  // namespace

PyResult<Solution> filter(Ref<PySolution> self, PyObject* f) {
  if (PyCallable_Check(f) == 0) {
    return py_fail_fixed(PyExc::TypeError, "The parameter 'f' must be a callable");
  }
  PyRef callable = PyRef::borrow(f);
  std::optional<PendingPyError> wrap_failure;
  auto kept = filter_by(self.payload, [&](const SolutionHandle& copy, size_t row) -> Result<bool> {
    auto view = PyResultView::wrap(ResultRef{copy, row});
    if (!view) {
      wrap_failure.emplace(std::move(view).error());
      return fail(Error::internal("view"));
    }
    PyObject* args[] = {view->get()};
    PyRef result = PyRef::steal(PyObject_Vectorcall(callable.get(), args, 1, nullptr));
    *view = nullptr;
    if (!result) return fail(callable_failure(PendingPyError::fetch()));
    auto flag = extract_bool(result.get());
    if (!flag) return fail(callable_failure(std::move(flag).error()));
    return *flag;
  });
  if (wrap_failure) return py_fail(std::move(*wrap_failure));
  return as_py_result(std::move(kept));
}

Result<Solution> filter_feasible(const SolutionHandle& self) {
  return ov::filter_feasible(*self.read());
}

}  // namespace ov::py::solution_members
