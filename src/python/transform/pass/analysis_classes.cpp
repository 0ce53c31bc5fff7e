// The five analysis classes: identity, the direct run on a model where it lies, and the two
// result classes.
#include "python/transform/pass/analysis_classes.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/bounds/py_bounds.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/model/model_specs.hpp"
#include "python/transform/dict_result.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/pass_args.hpp"
#include "python/transform/payload_copy.hpp"

namespace ov::py {

namespace {

// The specs object itself (a holder's `_sp` is not looked at), copied under its borrow.
struct SpecsObjectArg {
  // A copy of the Python specs object's payload, so later changes to that object don't reach the
  // analysis built from it.
  ModelSpecs value;
  static PyResult<SpecsObjectArg> extract(PyObject* object) {
    return SpecsObjectArg{OV_TRY(copy_payload<PyModelSpecs>(object))};
  }
};

}  // namespace

// Lets bound functions take `SpecsObjectArg` as a parameter, extracted through `extract`.
template <>
struct FromPy<SpecsObjectArg> : ExtractVia<&SpecsObjectArg::extract> {};

namespace {

// ---- shared by the five ----

template <const std::string_view& Id>
std::string_view provides(PyTypeObject*) {
  // The id is fixed per class, and the type argument is ignored, so a Python subclass reports the
  // same `provides()`.
  return Id;
}

template <class A>
std::string_view analysis_name(const A& self) {
  return self.name();
}

// All five built-in analyses report an empty `requires()`.
template <class A>
std::vector<std::string> no_requirements(const A&) {
  return {};
}

template <class A>
std::string analysis_text(const A& self) {
  return self.describe();
}

// Gives each of the five classes the same Python surface, and lets Python classes derive from
// them. `Run` is the class's own direct run.
template <class C, const std::string_view& Id, auto Run>
void add_analysis_members(ClassBuilder<C>& c) {
  c.subclassable();
  c.template class_method<"provides()", &provides<Id>>();
  c.template method<"name()", &analysis_name<typename C::PayloadType>>();
  c.template method<"requires()", &no_requirements<typename C::PayloadType>>();
  c.template method<"run(model, ctx)", Run>();
  c.template slot<Py_tp_str, &analysis_text<typename C::PayloadType>>();
}

// ---- the direct runs: on the caller's model under its read lock, never touching the context;
// the lock is let go before an error becomes an exception ----

PyResult<void> run_check_specs(const CheckModelSpecsAnalysis& self, ModelInPlaceArg model,
                               ContextArg) {
  // The temporary read guard ends with this statement, so `pass_result` runs with the lock
  // released.
  PassStatus checked = check_specs(self.specs(), *model.model.read());
  return pass_result(std::move(checked));
}

PyResult<MinConstraintValues> run_min_value(const MinValueForConstraintAnalysis&,
                                            ModelInPlaceArg model, ContextArg) {
  PassResult<MinConstraintValues> values = min_value_for_constraints(*model.model.read());
  return pass_result(std::move(values));
}

PyResult<void> run_check_infeasible(const CheckInfeasibleConstraintsAnalysis&,
                                    ModelInPlaceArg model, ContextArg) {
  PassStatus checked = check_infeasible_constraints(*model.model.read());
  return pass_result(std::move(checked));
}

// The `Result` goes back as it is; a `ModelSpecs` is converted to its Python form.
Result<ModelSpecs> run_specs(const SpecsAnalysis&, ModelInPlaceArg model, ContextArg) {
  return model.model.read()->specs();
}

Result<MaxBiasValue> run_max_bias(const MaxBiasAnalysis&, ModelInPlaceArg model, ContextArg) {
  // The poll lets a long max-bias computation stop, and a stop comes back as an error through
  // `OV_TRY`.
  InterruptPoll poll;
  return MaxBiasValue{OV_TRY(max_bias(model.model.read()->objective, poll))};
}

// ---- constructors ----

CheckModelSpecsAnalysis new_check_specs(SpecsObjectArg specs) {
  // The analysis takes its own copy of the specs.
  return CheckModelSpecsAnalysis(specs.value);
}

// The four analyses without arguments are default-constructed.
template <class A>
A new_analysis() {
  return A();
}

// ---- results ----

double max_bias_value(const MaxBiasValue& self) { return self.val; }

// Builds a new dict on every read of `vals`.
PyResult<PyRef> min_values(const MinConstraintValues& self) { return dict_of(self); }

}  // namespace

void PyCheckModelSpecsAnalysis::define(ClassBuilder<PyCheckModelSpecsAnalysis>& c) {
  c.constructor<"(specs)", &new_check_specs>();
  add_analysis_members<PyCheckModelSpecsAnalysis, kCheckSpecsId, &run_check_specs>(c);
}

void PyMaxBiasAnalysis::define(ClassBuilder<PyMaxBiasAnalysis>& c) {
  c.constructor<"()", &new_analysis<MaxBiasAnalysis>>();
  add_analysis_members<PyMaxBiasAnalysis, kMaxBiasId, &run_max_bias>(c);
}

void PyMinValueForConstraintAnalysis::define(ClassBuilder<PyMinValueForConstraintAnalysis>& c) {
  c.constructor<"()", &new_analysis<MinValueForConstraintAnalysis>>();
  add_analysis_members<PyMinValueForConstraintAnalysis, kMinValueForConstraintId, &run_min_value>(
      c);
}

void PySpecsAnalysis::define(ClassBuilder<PySpecsAnalysis>& c) {
  c.constructor<"()", &new_analysis<SpecsAnalysis>>();
  add_analysis_members<PySpecsAnalysis, kSpecsId, &run_specs>(c);
}

void PyCheckInfeasibleConstraintsAnalysis::define(
    ClassBuilder<PyCheckInfeasibleConstraintsAnalysis>& c) {
  c.constructor<"()", &new_analysis<CheckInfeasibleConstraintsAnalysis>>();
  add_analysis_members<PyCheckInfeasibleConstraintsAnalysis, kCheckInfeasibleConstraintsId,
                       &run_check_infeasible>(c);
}

// `val` is read-only: only a getter is registered.
void PyMaxBias::define(ClassBuilder<PyMaxBias>& c) { c.getter<"val", &max_bias_value>(); }

void PyMinConstraintValues::define(ClassBuilder<PyMinConstraintValues>& c) {
  c.getter<"vals", &min_values>();
}

}  // namespace ov::py
