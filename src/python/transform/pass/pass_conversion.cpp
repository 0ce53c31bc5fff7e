// Pass objects to steps and back.
#include "python/transform/pass/pass_conversion.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/panic.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/adapters.hpp"
#include "python/transform/pass/analysis_classes.hpp"
#include "python/transform/pass/if_else.hpp"
#include "python/transform/pass/pipeline.hpp"
#include "python/transform/pass/python_pass_classes.hpp"
#include "python/transform/pass/transformation_classes.hpp"
#include "python/transform/python_calls.hpp"
#include "transpiler/nesting.hpp"

namespace ov::py {

namespace {

// ---- classification ----

template <class C>
bool is_instance_of(PyObject* object) {
  return C::is_instance(object);
}

// The classes of the kinds in their order of trial (`Other` has none).
using InstanceTest = bool (*)(PyObject*);
// The array is sized by the index of `Other`, so entry i tests the kind whose value is i; a new
// kind needs its test at the matching position. Built-ins come before the Custom kinds, so a
// Python subclass of, say, `PyBinarySpinPass` (index 5) matches it before `PyTransformationPass`
// (index 17) is tried.
constexpr std::array<InstanceTest, static_cast<size_t>(PyPassKind::Other)> kTests{{
    &is_instance_of<PyCheckModelSpecsAnalysis>,
    &is_instance_of<PyMaxBiasAnalysis>,
    &is_instance_of<PyMinValueForConstraintAnalysis>,
    &is_instance_of<PySpecsAnalysis>,
    &is_instance_of<PyCheckInfeasibleConstraintsAnalysis>,
    &is_instance_of<PyBinarySpinPass>,
    &is_instance_of<PyChangeSensePass>,
    &is_instance_of<PyEqualityConstraintsToQuadraticPenaltyPass>,
    &is_instance_of<PyGeToLeConstraintsPass>,
    &is_instance_of<PyIntegerToBinaryPass>,
    &is_instance_of<PyLeToEqConstraintsPass>,
    &is_instance_of<PyReduceInvertedBinaryPass>,
    &is_instance_of<PyIfElsePass>,
    &is_instance_of<PyToBinaryMinimizationPipeline>,
    &is_instance_of<PyToUnconstrainedBinaryPipeline>,
    &is_instance_of<PyPipeline>,
    &is_instance_of<PyControlFlowPass>,
    &is_instance_of<PyTransformationPass>,
    &is_instance_of<PyAnalysisPass>,
    &is_instance_of<PyMetaAnalysisPass>,
    &is_instance_of<PyCompositePass>,
}};

// ---- conversion ----

// The built-in pass of class `C` as a step: a copy of its payload, taken under its borrow.
template <class C>
PyResult<PassStep> copied_step(PyObject* object) {
  // The payload is copied under the shared borrow, so later edits to the Python object never reach
  // the step.
  SharedBorrow held = OV_TRY(C::borrow(object));
  return PassStep(std::make_shared<const typename C::PayloadType>(C::payload(object)));
}

// Both a null and a non-str give "<unknown>"; a failing UTF-8 conversion leaves a Python error
// set, which the caller clears.
std::string text_or_unknown(PyObject* text) {
  if (text == nullptr || !PyUnicode_Check(text)) return "<unknown>";
  const char* utf8 = PyUnicode_AsUTF8(text);
  if (utf8 == nullptr) return "<unknown>";
  return utf8;
}

// The lookups' own discardable failures only turn a placeholder into "<unknown>"; any other is
// the error instead.
PendingPyError not_a_pass(PyObject* object) {
  // Stays the placeholder when either lookup fails in a discardable way.
  std::string module = "<unknown>";
  auto type = attribute(object, "__class__");
  if (type) {
    auto name = attribute(type->get(), "__module__");
    // A non-discardable failure of the `__module__` lookup is returned in place of the TypeError.
    if (!name && !name.error().is_discardable()) return std::move(name).error();
    module = text_or_unknown(name ? name->get() : nullptr);
  } else if (!type.error().is_discardable()) {
    return std::move(type).error();
  }
  // PyType_GetName gives a new reference or null; steal takes ownership, and a null name becomes
  // "<unknown>".
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
  std::string type_name = text_or_unknown(name.get());
  // Clears any error left by PyType_GetName or PyUnicode_AsUTF8, so only the TypeError below is
  // pending. For a class `Foo` of module `bar`, its message begins "Invalid pass object of type
  // 'bar.Foo'".
  PyErr_Clear();
  return LazyPyError(PyExc::TypeError, "Invalid pass object of type '" + module + "." + type_name +
                                           "'. Expected \nPass/AnalysisPass/TransformationPass/"
                                           "ControlFlowPass.");
}

// A pipeline as one step: a copy of its name and step list (the steps themselves shared).
template <class C>
PyResult<PassStep> pipeline_step(PyObject* object) {
  // The payload is converted to a plain PassPipeline copy, so a built-in pipeline becomes an
  // ordinary step holding its name and step list.
  SharedBorrow held = OV_TRY(C::borrow(object));
  return PassStep(std::make_shared<const PassPipeline>(C::payload(object)));
}

// ---- the way back ----

// A Python-defined pass's step gives back the very object it was made from.
template <class Adapter, class Interface>
std::optional<Result<PyRef>> python_object(const Interface& pass) {
  // A failed cast means this is not that adapter, and nullopt tells the caller to try the next
  // class.
  const auto* adapter = dynamic_cast<const Adapter*>(&pass);
  if (adapter == nullptr) return std::nullopt;
  // Hands back a reference to the Python object stored in the adapter rather than a new wrapper.
  return Result<PyRef>(adapter->object().ref());
}

template <class C, class Interface>
std::optional<Result<PyRef>> builtin_object(const Interface& pass) {
  // Matches when the pass is of the payload type of C or derives from it; built-ins are tried
  // before adapters in each lookup below.
  const auto* concrete = dynamic_cast<const typename C::PayloadType*>(&pass);
  if (concrete == nullptr) return std::nullopt;
  auto wrapped = C::wrap(*concrete);
  // A failure to wrap is converted with wrap_python_error, so the caller gets an ordinary Result
  // error rather than nullopt.
  if (!wrapped) return Result<PyRef>(fail(wrap_python_error(std::move(wrapped).error())));
  return Result<PyRef>(std::move(*wrapped));
}

Error cannot_convert(std::string_view kind, std::string_view name) {
  return Error::internal("cannot convert " + std::string(kind) + " pass '" + std::string(name) +
                         "' to a python pass.");
}

// Each try yields nullopt on no match, and the chain ends at the first that does; a pass matching
// none is the internal error.
Result<PyRef> transformation_object(const TransformationPassInterface& pass) {
  if (auto o = builtin_object<PyBinarySpinPass>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyChangeSensePass>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyEqualityConstraintsToQuadraticPenaltyPass>(pass))
    return std::move(*o);
  if (auto o = builtin_object<PyGeToLeConstraintsPass>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyIntegerToBinaryPass>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyLeToEqConstraintsPass>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyReduceInvertedBinaryPass>(pass)) return std::move(*o);
  if (auto o = python_object<PyTransformationPassAdapter>(pass)) return std::move(*o);
  return fail(cannot_convert("transformation", pass.name()));
}

Result<PyRef> analysis_object(const AnalysisPassInterface& pass) {
  if (auto o = builtin_object<PyCheckModelSpecsAnalysis>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyMaxBiasAnalysis>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyMinValueForConstraintAnalysis>(pass)) return std::move(*o);
  if (auto o = builtin_object<PySpecsAnalysis>(pass)) return std::move(*o);
  if (auto o = builtin_object<PyCheckInfeasibleConstraintsAnalysis>(pass)) return std::move(*o);
  if (auto o = python_object<PyAnalysisPassAdapter>(pass)) return std::move(*o);
  return fail(cannot_convert("analysis", pass.name()));
}

Result<PyRef> meta_analysis_object(const MetaAnalysisPassInterface& pass) {
  // Only a Python-defined adapter can be a meta-analysis here; there is no built-in class to try.
  if (auto o = python_object<PyMetaAnalysisPassAdapter>(pass)) return std::move(*o);
  return fail(cannot_convert("meta-analysis", pass.name()));
}

Result<PyRef> control_flow_object(const ControlFlowPassInterface& pass) {
  // The built-in if-else is tried before the Python-defined control-flow adapter.
  if (auto o = builtin_object<PyIfElsePass>(pass)) return std::move(*o);
  if (auto o = python_object<PyControlFlowPassAdapter>(pass)) return std::move(*o);
  return fail(cannot_convert("control-flow", pass.name()));
}

Result<PyRef> composite_object(const CompositePassInterface& pass) {
  if (auto o = python_object<PyCompositePassAdapter>(pass)) return std::move(*o);
  return fail(cannot_convert("composite", pass.name()));
}

// Whatever made it, a pipeline comes back as a plain `PyPipeline`.
Result<PyRef> pipeline_object(const PassPipeline& pipeline) {
  // Any pipeline step, whatever made it, is wrapped as a new `PyPipeline`.
  auto wrapped = PyPipeline::wrap(pipeline);
  if (!wrapped) return fail(wrap_python_error(std::move(wrapped).error()));
  return std::move(*wrapped);
}

}  // namespace

PyResult<PyPassArg> PyPassArg::extract(PyObject* object) {
  PyPassArg pass;
  // The object is kept whatever its kind, so `step_of` can still use it or name its type in the
  // error.
  pass.object = PyRef::borrow(object);
  for (size_t i = 0; i < kTests.size(); ++i) {
    // The first test that matches fixes the kind; a null entry is skipped.
    if (kTests[i] == nullptr || !kTests[i](object)) continue;
    const auto kind = static_cast<PyPassKind>(i);
    if (kind == PyPassKind::Pipeline) {
      // Copied now; a pipeline being edited right now matches no kind here.
      BorrowFlag& flag = PyPipeline::object(object)->borrow;
      // If the shared borrow cannot be taken, the loop goes on to the later tests rather than
      // failing, and the flag is released right after the copy, so it is held only while the
      // pipeline is copied.
      if (!flag.try_shared()) continue;
      pass.pipeline.emplace(PyPipeline::payload(object));
      flag.release_shared();
    }
    pass.kind = kind;
    return pass;
  }
  // Nothing matched: kind stays `Other`, and the TypeError is raised only when `step_of` runs.
  return pass;
}

namespace {

// Built-ins are copied, pipelines become pipeline steps, and Python-defined passes are wrapped in
// adapters; each case follows its kind, not the object's current class.
PyResult<PassStep> step_of(const PyPassArg& pass) {
  PyObject* object = pass.object.get();
  switch (pass.kind) {
    case PyPassKind::CheckModelSpecsAnalysis:
      return copied_step<PyCheckModelSpecsAnalysis>(object);
    case PyPassKind::MaxBiasAnalysis:
      return copied_step<PyMaxBiasAnalysis>(object);
    case PyPassKind::MinValueForConstraintAnalysis:
      return copied_step<PyMinValueForConstraintAnalysis>(object);
    case PyPassKind::SpecsAnalysis:
      return copied_step<PySpecsAnalysis>(object);
    case PyPassKind::CheckInfeasibleConstraintsAnalysis:
      return copied_step<PyCheckInfeasibleConstraintsAnalysis>(object);
    case PyPassKind::BinarySpinPass:
      return copied_step<PyBinarySpinPass>(object);
    case PyPassKind::ChangeSensePass:
      return copied_step<PyChangeSensePass>(object);
    case PyPassKind::EqualityConstraintsToQuadraticPenaltyPass:
      return copied_step<PyEqualityConstraintsToQuadraticPenaltyPass>(object);
    case PyPassKind::GeToLeConstraintsPass:
      return copied_step<PyGeToLeConstraintsPass>(object);
    case PyPassKind::IntegerToBinaryPass:
      return copied_step<PyIntegerToBinaryPass>(object);
    case PyPassKind::LeToEqConstraintsPass:
      return copied_step<PyLeToEqConstraintsPass>(object);
    case PyPassKind::ReduceInvertedBinaryPass:
      return copied_step<PyReduceInvertedBinaryPass>(object);
    case PyPassKind::IfElsePass:
      return copied_step<PyIfElsePass>(object);
    case PyPassKind::ToBinaryMin:
      return pipeline_step<PyToBinaryMinimizationPipeline>(object);
    case PyPassKind::ToUnconsBin:
      return pipeline_step<PyToUnconstrainedBinaryPipeline>(object);
    case PyPassKind::Pipeline:
      // Uses the copy taken at classification, not the object's current state.
      return PassStep(std::make_shared<const PassPipeline>(*pass.pipeline));
    case PyPassKind::CustomControlFlow:
      return control_flow_adapter_step(object);
    case PyPassKind::CustomTransformation:
      return transformation_adapter_step(object);
    case PyPassKind::CustomAnalysis:
      return analysis_adapter_step(object);
    case PyPassKind::CustomMetaAnalysis:
      return meta_analysis_adapter_step(object);
    case PyPassKind::CustomComposite:
      return composite_adapter_step(object);
    // Falls out of the switch to the TypeError built by not_a_pass.
    case PyPassKind::Other:
      break;
  }
  return py_fail(not_a_pass(object));
}

}  // namespace

PyResult<void> check_step_nesting(std::span<const PassStep> steps, size_t level) {
  return pass_result(check_nesting(steps, level));
}

// The step is made first and then checked alone, as a one-element span, at the level of the list
// it joins.
PyResult<PassStep> pass_to_dyn(const PyPassArg& pass, size_t level) {
  PassStep step = OV_TRY(step_of(pass));
  OV_TRY(check_step_nesting(std::span<const PassStep>(&step, 1), level));
  return step;
}

PyResult<std::vector<PassStep>> passes_to_dyn(std::span<const PyPassArg> passes, size_t level) {
  std::vector<PassStep> steps;
  steps.reserve(passes.size());
  // The first failure returns at once, and the steps made so far are dropped with the vector.
  for (const PyPassArg& pass : passes) steps.push_back(OV_TRY(pass_to_dyn(pass, level)));
  return steps;
}

Result<PyRef> dyn_to_pypass(const PassStep& step) {
  switch (step.kind()) {
    case PassStepKind::Transformation:
      return transformation_object(*std::get<TransformationPassPtr>(step.pass));
    case PassStepKind::Analysis:
      return analysis_object(*std::get<AnalysisPassPtr>(step.pass));
    case PassStepKind::MetaAnalysis:
      return meta_analysis_object(*std::get<MetaAnalysisPassPtr>(step.pass));
    case PassStepKind::ControlFlow:
      return control_flow_object(*std::get<ControlFlowPassPtr>(step.pass));
    case PassStepKind::Composite:
      return composite_object(*std::get<CompositePassPtr>(step.pass));
    case PassStepKind::Pipeline:
      return pipeline_object(*std::get<PassPipelinePtr>(step.pass));
  }
  // Reached only if `kind()` returns a value outside the six listed cases.
  panic("pass step of unknown kind");
}

Result<PyRef> dyn_to_pypass_list(std::span<const PassStep> steps) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(steps.size())));
  // PyList_New returns null with a Python error set, which wrap_python_error takes up.
  if (!list) return fail(wrap_python_error());
  for (size_t i = 0; i < steps.size(); ++i) {
    // On a failure, the PyRef frees the list; CPython's list deallocation skips the slots still
    // null.
    PyRef object = OV_TRY(dyn_to_pypass(steps[i]));
    // PyList_SET_ITEM steals the reference, so it is released from the PyRef to the list.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), object.release());
  }
  return list;
}

}  // namespace ov::py
