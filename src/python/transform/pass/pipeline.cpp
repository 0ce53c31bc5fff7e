// `PyPipeline` and the two ready-made pipelines.
#include "python/transform/pass/pipeline.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/transform/pass/pass_conversion.hpp"
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"
#include "transform/analysis/check_specs/check_specs_analysis.hpp"
#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transpiler/step_text.hpp"

namespace ov::py {

namespace {

// Binary, spin and integer variables; with `linear_constraints`, constraints of degree one.
ModelSpecs required_specs(bool linear_constraints) {
  // Fields left unset keep whatever `ModelSpecs` is constructed with; only the vtypes and, on
  // request, the constraint degree are filled in.
  ModelSpecs specs;
  VtypeSet vtypes;
  vtypes.insert(Vtype::Binary);
  vtypes.insert(Vtype::Spin);
  vtypes.insert(Vtype::Integer);
  specs.vtypes = vtypes;
  // Only `constrained_to_unconstrained` passes true, so only its spec check also demands
  // degree-one constraints; `to_binary_minimization` leaves the degree limit as constructed.
  if (linear_constraints) specs.max_constraint_degree = 1;
  return specs;
}

// Builds pass `P` from the forwarded arguments as a shared const object and wraps it as a step;
// for example `step<ChangeSensePass>(Sense::Min)` gives a step over `ChangeSensePass(Sense::Min)`.
template <class P, class... A>
PassStep step(A&&... args) {
  return PassStep(std::make_shared<const P>(std::forward<A>(args)...));
}

}  // namespace

// The spec check is listed first, then the sense is set to Min, spin variables become binary ones
// named with prefix "b", and integer expansion is listed last.
PassPipeline to_binary_minimization() {
  return PassPipeline{
      "to-binary-minimization",
      {step<CheckModelSpecsAnalysis>(required_specs(false)), step<ChangeSensePass>(Sense::Min),
       step<BinarySpinPass>(Vtype::Binary, std::optional<std::string>("b")),
       step<IntegerToBinaryPass>()}};
}

// The two checks lead the list; each later analysis sits directly before a transformation (specs
// before ge-to-le, min-value before le-to-eq, max-bias before the penalty), and `penalty_scaling`
// goes unchanged to the penalty pass.
PassPipeline constrained_to_unconstrained(double penalty_scaling) {
  return PassPipeline{
      "constrained-to-unconstrained",
      {step<CheckModelSpecsAnalysis>(required_specs(true)),
       step<CheckInfeasibleConstraintsAnalysis>(),
       step<BinarySpinPass>(Vtype::Binary, std::optional<std::string>("b")),
       step<ChangeSensePass>(Sense::Min), step<SpecsAnalysis>(), step<GeToLeConstraintsPass>(),
       step<MinValueForConstraintAnalysis>(), step<LeToEqConstraintsPass>(),
       step<IntegerToBinaryPass>(), step<MaxBiasAnalysis>(),
       step<EqualityConstraintsToQuadraticPenaltyPass>(penalty_scaling)}};
}

namespace {

// A pipeline's steps sit one level below the list that holds it, and it may be placed in a
// manager's list.
constexpr size_t kPipelineLevel = 2;

// `steps`: a sequence that is not a str, one pass per item (each classified, not converted).
struct StepsArg {
  // Items are only classified here; they become steps in `new_pipeline`, at `kPipelineLevel`.
  std::vector<PyPassArg> passes;
};

}  // namespace

template <>
struct FromPy<StepsArg> {
  static PyResult<StepsArg> extract(PyObject* object) {
    // An error from extracting the sequence is returned as is, so no partial list of passes is
    // kept.
    return StepsArg{OV_TRY(extract_sequence<PyPassArg>(object, &PyPassArg::extract))};
  }
};

namespace {

PyResult<PassPipeline> new_pipeline(std::string_view name, StepsArg steps) {
  // Every pass is converted before the pipeline is built, so one failing pass leaves no pipeline
  // at all.
  std::vector<PassStep> converted = OV_TRY(passes_to_dyn(steps.passes, kPipelineLevel));
  return PassPipeline{std::string(name), std::move(converted)};
}

// A view of the stored name, valid while the pipeline lives.
std::string_view pipeline_name(const PassPipeline& self) { return self.name; }

template <Status (*Collect)(std::span<const PassStep>, KeySet&)>
Result<std::vector<std::string>> collected(const PassPipeline& self) {
  KeySet ids;
  // `Collect` fills `ids` from the steps; if it fails, its status is returned and no list is
  // built.
  OV_TRY(Collect(self.steps, ids));
  return string_set_to_vec(ids);
}

PyResult<void> add(PassPipeline& self, PyPassArg pass) {
  // Converted at the same level as the constructor's steps; if the conversion fails, `push_back`
  // is not reached and the steps stay as they were.
  self.steps.push_back(OV_TRY(pass_to_dyn(pass, kPipelineLevel)));
  return {};
}

void clear(PassPipeline& self) { self.steps.clear(); }

// A new Python list built from the current steps on each call.
Result<PyRef> passes(const PassPipeline& self) { return dyn_to_pypass_list(self.steps); }

// Depth 0 describes the pipeline as the top level; the same text serves `str` and `repr`.
Result<std::string> describe(const PassPipeline& self) { return describe_pipeline(self, 0); }

PassPipeline new_to_binary_minimization() { return to_binary_minimization(); }

PassPipeline new_constrained_to_unconstrained(double penalty_scaling) {
  return constrained_to_unconstrained(penalty_scaling);
}

}  // namespace

void PyPipeline::define(ClassBuilder<PyPipeline>& c) {
  c.subclassable();
  c.constructor<"(name, steps)", &new_pipeline>();
  c.slot<Py_tp_str, &describe>();
  c.slot<Py_tp_repr, &describe>();
  c.method<"name()", &pipeline_name>();
  c.method<"requires()", &collected<&collect_step_requires>>();
  c.method<"invalidates()", &collected<&collect_step_invalidates>>();
  c.method<"provides()", &collected<&collect_step_provides>>();
  c.method<"add(pass)", &add>();
  c.method<"clear()", &clear>();
  c.method<"passes()", &passes>();
}

void PyToBinaryMinimizationPipeline::define(ClassBuilder<PyToBinaryMinimizationPipeline>& c) {
  c.subclassable();
  // Only the no-argument constructor and `str` are registered for this class; it is filled by
  // `to_binary_minimization()`.
  c.constructor<"()", &new_to_binary_minimization>();
  c.slot<Py_tp_str, &describe>();
}

void PyToUnconstrainedBinaryPipeline::define(ClassBuilder<PyToUnconstrainedBinaryPipeline>& c) {
  c.subclassable();
  c.constructor<"(penalty_scaling)", &new_constrained_to_unconstrained>();
  c.slot<Py_tp_str, &describe>();
}

}  // namespace ov::py
