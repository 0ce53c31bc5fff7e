// `PySolution`: the solution extractor, the slots (len, indexing, iteration, equality), capsules,
// and the one declaration of the class's whole surface (bodies in the files of
// solution_members.hpp).
#include "python/sol/py_solution.hpp"

#include <string>

#include "core/utils/lock_pair.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/sol/solution_members.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

// A solution argument comes from extract_held, with `_s` as the attribute name and "Expected
// (Py)Solution" as its message.
PyResult<SolutionHandle> PySolution::extract(PyObject* object) {
  return extract_held<PySolution>(object, "_s", "Expected (Py)Solution");
}

namespace {

// The row count is read under the solution's read lock.
size_t length(const SolutionHandle& self) { return self.read()->num_samples(); }

// Negative indices do not count from the end.
PyResult<ResultRef> item(const SolutionHandle& self, PyObject* key) {
  // Any object with `__index__` is accepted. A failed conversion, or a value outside long long
  // such as 10**30, becomes TypeError. A pending stop is not discarded but propagates instead.
  PyRef index = PyRef::steal(PyNumber_Index(key));
  long long value = -1;
  if (index) value = PyLong_AsLongLong(index.get());
  if (!index || (value == -1 && PyErr_Occurred())) {
    OV_TRY(discard_ordinary_error());
    return py_fail_fixed(PyExc::TypeError, "unsupported type for indexing");
  }
  // A negative index is refused here rather than counted from the end, so -1 never reaches the
  // bounds check.
  const uint64_t row = OV_TRY(extract_non_negative(value));
  // With 3 rows, index 3 raises IndexError "Index 3 out of bounds". The check takes its own read
  // lock; the returned ResultRef holds only the handle and the row.
  if (row >= self.read()->num_samples()) {
    return py_fail(PyExc::IndexError, "Index " + std::to_string(row) + " out of bounds");
  }
  return ResultRef{self, row};
}

// Iteration yields the same cursor as the `results` attribute.
ResultCursor iterate(const SolutionHandle& self) { return ResultCursor{self}; }

// `!=` negates the equality result, and any ordering gives NotImplemented. An operand that is not
// a solution also gives NotImplemented, so Python tries the reflected operation; a stop during
// extraction propagates instead.
PyResult<PyRef> richcompare(Ref<PySolution> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  auto other_solution = PySolution::extract(other);
  OV_TRY(propagate_stop(other_solution));
  if (!other_solution) return not_implemented();
  // One lock when both reach one solution: a NaN value still makes it unequal to itself.
  return boolean(OV_TRY(as_py_result(
      with_read_read(self.payload, *other_solution,
                     [](const Solution& a, const Solution& b) { return solution_equals(a, b); }))));
}

}  // namespace

// Each entry binds a Python name and its keyword list, as written in the signature string, to a
// member function.
void PySolution::define(ClassBuilder<PySolution>& c) {
  namespace m = solution_members;
  c.constructor<
      "(samples, counts, raw_energies, obj_values, feasible, constraints, "
      "variables_bounds, timing, sense, env, vtypes, tol)",
      &m::solution_new>();

  // Static constructors.
  c.static_method<"from_dict(data, env, model, timing, counts, sense, energy, tol)",
                  &m::from_dict>();
  c.static_method<"from_dicts(data, env, model, timing, counts, sense, energies, tol)",
                  &m::from_dicts>();
  c.static_method<"from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)",
                  &m::from_arrays>();
  c.static_method<
      "from_counts(data, env, model, timing, sense, bit_order, energies, var_order, "
      "tol)",
      &m::from_counts>();
  c.static_method<"from_random(n_samples, seed, env, model, sense, tol)", &m::from_random>();
  c.static_method<"from_many(solutions, model, tol)", &m::from_many>();

  // Statistics.
  c.method<"best()", &m::best>();
  c.method<"cvar(alpha, value_toggle)", &m::cvar>();
  c.method<"temperature_weighted(beta, value_toggle)", &m::temperature_weighted>();
  c.method<"expectation_value(value_toggle)", &m::expectation_value>();
  c.method<"feasibility_ratio()", &m::feasibility_ratio>();
  c.method<"highest_constraint_violation()", &m::highest_constraint_violation>();

  // Columns and rows.
  c.method<"aggregate()", &m::aggregate>();
  c.method<"add_var(var, data, vtype)", &m::add_var>();
  c.method<"add_vars(vars, data, vtypes)", &m::add_vars>();
  c.method<"remove_var(var)", &m::remove_var>();
  c.method<"remove_vars(vars)", &m::remove_vars>();
  c.method<"filter(f)", &m::filter>();
  c.method<"filter_feasible()", &m::filter_feasible>();

  // Attributes.
  c.property<"obj_values", &m::get_obj_values, &m::set_obj_values, "values">();
  c.property<"raw_energies", &m::get_raw_energies, &m::set_raw_energies, "values">();
  c.getter<"counts", &m::get_counts>();
  c.property<"runtime", &m::get_runtime, &m::set_runtime, "timing">();
  c.property<"sense", &m::get_sense, &m::set_sense>();
  c.getter<"results", &m::get_results>();
  c.getter<"samples", &m::get_samples>();
  c.getter<"variable_names", &m::get_variable_names>();
  c.getter<"best_sample_idx", &m::get_best_sample_idx>();

  // Text and byte form.
  c.method<"print(layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)",
           &m::print>();
  c.method<"encode(compress=True, level=3)", &m::encode>();
  // `serialize` and `deserialize` are aliases of `encode` and `decode`, bound to the same
  // functions with the same defaults.
  c.method<"serialize(compress=True, level=3)", &m::encode>();
  c.class_method<"decode(data)", &m::decode>();
  c.class_method<"deserialize(data)", &m::decode>();
  c.slot<Py_tp_str, &m::text>();
  c.slot<Py_tp_repr, &m::repr>();

  // Slots and capsules.
  c.slot<Py_mp_length, &length>();
  c.slot<Py_mp_subscript, &item, "__getitem__(key)">();
  c.slot<Py_tp_iter, &iterate>();
  c.slot<Py_tp_richcompare, &richcompare>();
  // The payload capsule is exposed under the name `kCapsule`.
  add_payload_capsule<PySolution, PySolution::kCapsule>(c);
}

}  // namespace ov::py
