// `PyIfElsePass` and `PyControlFlowPlan`: branch arguments, the Python condition, direct runs.
#include "python/transform/pass/if_else.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/attach.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/context.hpp"
#include "python/transform/pass/pass_args.hpp"
#include "python/transform/pass/pass_conversion.hpp"
#include "python/transform/pass/pipeline.hpp"
#include "python/transform/py_object_holder.hpp"
#include "python/transform/python_calls.hpp"
#include "transpiler/step_text.hpp"

namespace ov::py {

// Every copy of the returned function shares this one holder, so copying the condition along with
// its pass copies only a shared pointer and never touches the Python object.
IfElseCondition python_condition(PyObject* callable) {
  auto holder = std::make_shared<const PyObjectHolder>(PyRef::borrow(callable));
  return [holder](const Model& model, const PassContext& context) -> Result<bool> {
    AttachInterpreter attach;
    // The Python-side steps run inside an immediately invoked lambda, so each OV_TRY leaves only
    // the lambda, and one check below converts whichever step failed: the clone, either wrap, the
    // call or the bool extraction.
    auto decided = [&]() -> PyResult<bool> {
      // The terms of millions of rows take a while to copy.
      InterruptPoll poll;
      // The poll lets a long clone stop with `Interrupted`; as_py_result turns that into the
      // lambda's error type, so an interruption ends the condition like any Python failure.
      Model copy = OV_TRY(as_py_result(model.clone(poll)));
      PyRef py_model = OV_TRY(PyModel::wrap(PyModel::from_model(std::move(copy))));
      PyRef py_context = OV_TRY(PyPassContext::wrap(PyPassContext::copy_of(context)));
      // The callable gets two positional arguments, model first and context second, each a fresh
      // wrapper that the call owns.
      PyObject* args[] = {py_model.get(), py_context.get()};
      PyRef result = OV_TRY(call_python(holder->get(), args));
      return extract_bool(result.get());
    }();
    // The error is moved out of the failed result before conversion, so the condition's own Result
    // carries the Python exception.
    if (!decided) return fail(wrap_python_error(std::move(decided).error()));
    return *decided;
  };
}

namespace {

// A branch or the steps of a plan: a `PyPipeline` (its steps; its name is dropped), or a
// sequence of pass objects (classified, converted later).
struct PipelineOrPassVec {
  // Set only when a `PyPipeline` was given, and then `passes` stays empty; otherwise `passes`
  // holds the classified items, possibly none.
  std::optional<std::vector<PassStep>> pipeline_steps;
  std::vector<PyPassArg> passes;

  // Branches and plans run one level below the list holding the pass, the manager's at least.
  PyResult<std::vector<PassStep>> steps() const {
    // The manager's list is level 1, so a branch or a plan is level 2; a pipeline given as a
    // branch has its steps checked as though they sat at level 2.
    constexpr size_t kBranchLevel = 2;
    // Sequence items were only classified during extraction; they become steps here, so a
    // Python-defined pass has its declarations read when the if-else or plan is built.
    if (!pipeline_steps) return passes_to_dyn(passes, kBranchLevel);
    // A pipeline's steps are PassSteps already, so of `pass_to_dyn` only the nesting check
    // applies.
    OV_TRY(check_step_nesting(*pipeline_steps, kBranchLevel));
    return *pipeline_steps;
  }
};

// A non-`PyPipeline` fails at the downcast. The shared borrow is held until the return value's
// copy of the step list is built, and no longer.
PyResult<std::vector<PassStep>> pipeline_form(PyObject* object) {
  OV_TRY(PyPipeline::downcast(object));
  SharedBorrow held = OV_TRY(PyPipeline::borrow(object));
  return PyPipeline::payload(object).steps;
}

}  // namespace

template <>
struct FromPy<PipelineOrPassVec> {
  static PyResult<PipelineOrPassVec> extract(PyObject* object) {
    auto pipeline = pipeline_form(object);
    // The pipeline form is tried first, so a `PyPipeline` is never taken as a sequence of passes.
    if (pipeline) return PipelineOrPassVec{std::move(*pipeline), {}};
    // Only a failure that propagate_stop lets through falls on to the sequence form; any other
    // ends the extraction here.
    OV_TRY(propagate_stop(pipeline));
    auto passes = extract_sequence<PyPassArg>(object, &PyPassArg::extract);
    if (passes) return PipelineOrPassVec{std::nullopt, std::move(*passes)};
    // The form names follow the same order as the failures below, so each name is paired with its
    // own cause.
    static constexpr std::array<std::string_view, 2> kForms{"Pipeline", "PassVec"};
    std::array<PendingPyError, 2> failures{
        field_extraction_error("PipelineOrPassVec::Pipeline", std::move(pipeline).error()),
        field_extraction_error("PipelineOrPassVec::PassVec", std::move(passes).error())};
    // Both causes go into one error, so the message shows why each form was refused.
    return py_fail(enum_extraction_error("PipelineOrPassVec", kForms, failures));
  }
};

namespace {

// ---- PyIfElsePass ----

PyResult<IfElseControlFlowPass> new_if_else(PyObject* condition, PipelineOrPassVec then,
                                            PipelineOrPassVec otherwise,
                                            Optional<std::string_view> name) {
  // The Python condition is wrapped once and shared by the pass. `then` is converted before
  // `otherwise`, so when both hold a bad pass, the error names the one in `then`.
  auto shared_condition = std::make_shared<const IfElseCondition>(python_condition(condition));
  std::vector<PassStep> then_steps = OV_TRY(then.steps());
  std::vector<PassStep> otherwise_steps = OV_TRY(otherwise.steps());
  auto made = IfElseControlFlowPass::make(std::move(shared_condition), std::move(then_steps),
                                          std::move(otherwise_steps),
                                          name ? std::optional<std::string>(*name) : std::nullopt);
  // `make` may refuse the arguments; its error becomes the Python exception the constructor
  // raises.
  if (!made) return py_fail(into_py_err(made.error()));
  return std::move(*made);
}

std::string_view if_else_name(const IfElseControlFlowPass& self) { return self.name(); }

// Templated on a member-function pointer so that one function serves `requires`, `provides` and
// `invalidates`; the span only views storage inside the pass, so its strings are copied into a new
// vector.
template <std::span<const std::string> (IfElseControlFlowPass::*Ids)() const>
std::vector<std::string> ids(const IfElseControlFlowPass& self) {
  const auto list = (self.*Ids)();
  return {list.begin(), list.end()};
}

// The model is the call's own copy and lies behind no lock: no lock is held while the condition
// runs, and the condition may edit or read the caller's model meanwhile.
PyResult<ControlFlowPlan> run(const IfElseControlFlowPass& self, ModelArg model, ContextArg ctx) {
  // The pass's run may call the Python condition; pass_result turns a failure into the Python
  // error raised by `run`.
  return pass_result(self.run(model.model, *ctx.context));
}

Result<std::string> describe(const IfElseControlFlowPass& self) {
  return describe_control_flow(self);
}

// ---- PyControlFlowPlan ----

PyResult<ControlFlowPlan> new_plan(std::string_view name, PipelineOrPassVec steps) {
  // The steps are converted at branch level, as a branch of an if-else is.
  std::vector<PassStep> converted = OV_TRY(steps.steps());
  return ControlFlowPlan{std::string(name), std::move(converted)};
}

std::string_view plan_name(const ControlFlowPlan& self) { return self.name; }

}  // namespace

void PyIfElsePass::define(ClassBuilder<PyIfElsePass>& c) {
  c.subclassable();
  // The pass is subclassable, but a Python subclass is still classified as the built-in if-else
  // when used as a step, so its overrides play no part there.
  c.constructor<"(condition, then, otherwise, name)", &new_if_else>();
  c.method<"name()", &if_else_name>();
  c.method<"requires()", &ids<&IfElseControlFlowPass::required>>();
  c.method<"provides()", &ids<&IfElseControlFlowPass::provides>>();
  c.method<"invalidates()", &ids<&IfElseControlFlowPass::invalidates>>();
  c.method<"run(model, ctx)", &run>();
  c.slot<Py_tp_str, &describe>();
}

void PyControlFlowPlan::define(ClassBuilder<PyControlFlowPlan>& c) {
  c.constructor<"(name, steps)", &new_plan>();
  c.getter<"name", &plan_name>();
}

}  // namespace ov::py
