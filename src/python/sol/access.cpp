// `PySolution`'s attributes: copies of its lists (NumPy arrays), names, timing and sense, the two
// live iterators, and the setters of the objective values, raw energies, runtime and sense.
//
// Lists are copied under the read lock and handed to NumPy after it is released: nothing that
// can run Python code (and so let another thread in) happens while a solution is locked.
#include <utility>

#include "core/solution/solution_edit.hpp"
#include "core/utils/polled_copy.hpp"
#include "python/sol/build_fault.hpp"
#include "python/sol/solution_members.hpp"

namespace ov::py {

PyResult<ResultListArg> ResultListArg::extract(PyObject* object) {
  if (object == Py_None) return ResultListArg{};
  // Any refusal (not an array, another shape or dtype) is the one type-mismatch error.
  auto array = ArrayView::extract(object, 1, ArrayDtype::Float64);
  OV_TRY(propagate_stop(array));
  if (!array) return py_fail(downcast_error(object, "ndarray"));
  return ResultListArg{std::move(*array)};
}

namespace solution_members {

namespace {

template <std::optional<std::vector<double>> Solution::*Field>
PyResult<PyRef> float_list(const SolutionHandle& self) {
  std::optional<std::vector<double>> values;
  {
    const auto solution = self.read();
    const std::optional<std::vector<double>>& field = (*solution).*Field;
    if (field) {
      InterruptPoll poll;
      values = OV_TRY(as_py_result(polled_copy(*field, poll)));
    }
  }
  if (!values) return none();
  return new_float64_vector(*values);
}

// The array's elements as a new list, or none for None; an array that is not one run of
// aligned elements is refused.
PyResult<std::optional<std::vector<double>>> list_of(const ResultListArg& values) {
  if (!values.array) return std::optional<std::vector<double>>();
  if (!values.array->is_contiguous()) return py_fail(not_contiguous_error());
  InterruptPoll poll;
  return std::optional<std::vector<double>>(
      OV_TRY(as_py_result(polled_copy(values.array->elements<double>(), poll))));
}

}  // namespace

PyResult<PyRef> get_obj_values(const SolutionHandle& self) {
  return float_list<&Solution::obj_values>(self);
}

PyResult<PyRef> get_raw_energies(const SolutionHandle& self) {
  return float_list<&Solution::raw_energies>(self);
}

PyResult<PyRef> get_counts(const SolutionHandle& self) {
  InterruptPoll poll;
  const std::vector<uint64_t> counts = OV_TRY(as_py_result(polled_copy(self.read()->counts, poll)));
  return new_uint64_vector(counts);
}

std::optional<Timing> get_runtime(const SolutionHandle& self) { return self.read()->timing; }

Sense get_sense(const SolutionHandle& self) { return self.read()->sense; }

ResultCursor get_results(const SolutionHandle& self) { return ResultCursor{self}; }

SamplesCursor get_samples(const SolutionHandle& self) { return SamplesCursor{self}; }

Result<PolledList<std::string>> get_variable_names(const SolutionHandle& self) {
  InterruptPoll poll;
  return PolledList<std::string>{OV_TRY(self.read()->variable_names(poll))};
}

PyResult<PyRef> get_best_sample_idx(const SolutionHandle&) {
  PyErr_SetString(PyExc_NotImplementedError, "`best_sample_idx` is not implemented");
  return py_fail_fetched();
}

// A list of another length than the solution's rows is refused ("obj_values length does not
// match number of samples."), so every reader by row finds an entry.
PyResult<void> set_obj_values(ConvertFirst<SolutionHandle&> self, ResultListArg values) {
  std::optional<std::vector<double>> list = OV_TRY(list_of(values));
  return from_build(ov::set_obj_values(*self.receiver.write(), std::move(list)));
}

PyResult<void> set_raw_energies(ConvertFirst<SolutionHandle&> self, ResultListArg values) {
  std::optional<std::vector<double>> list = OV_TRY(list_of(values));
  return from_build(ov::set_raw_energies(*self.receiver.write(), std::move(list)));
}

void set_runtime(ConvertFirst<SolutionHandle&> self, Timing timing) {
  self.receiver.write()->timing = std::move(timing);
}

void set_sense(ConvertFirst<SolutionHandle&> self, Sense sense) {
  self.receiver.write()->sense = sense;
}

}  // namespace solution_members

}  // namespace ov::py
