// `PyPassManager`: construction from pass objects, `add`, runs on deep copies, the text of the
// steps; and the getters of `PyTransformationOutput`.
#include "python/transform/pass/manager.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/pass_args.hpp"
#include "python/transform/pass/pass_conversion.hpp"
#include "transpiler/record_copy.hpp"

namespace ov::py {

namespace {

// `passes`: None (no steps), a sequence that is not a str (one pass per item), or any other
// object taken as one pass. Nothing is refused here; `pass_to_dyn` refuses what is no pass.
struct PassesArg {
  std::vector<PyPassArg> passes;
};

}  // namespace

template <>
struct FromPy<PassesArg> {
  static PyResult<PassesArg> extract(PyObject* object) {
    if (object == Py_None) return PassesArg{};
    auto items = extract_sequence<PyPassArg>(object, &PyPassArg::extract);
    if (items) return PassesArg{std::move(*items)};
    OV_TRY(propagate_stop(items));
    PyRef discarded = PyRef::steal(std::move(items).error().into_instance());
    PassesArg single;
    single.passes.push_back(OV_TRY(PyPassArg::extract(object)));
    return single;
  }
};

namespace {

PyResult<PassManager> new_manager(PassesArg passes) {
  return PassManager{OV_TRY(passes_to_dyn(passes.passes, 1))};
}

PyResult<void> add(PassManager& self, PyPassArg pass) {
  self.steps.push_back(OV_TRY(pass_to_dyn(pass, 1)));
  return {};
}

// The caller's model was copied deeply under its lock as the argument was read: the run works on
// a model with an environment of its own, so nothing reaches the caller's model.
PyResult<TransformationOutput> run(const PassManager& self, ModelDeepCopyArg model) {
  Model working = std::move(model.model);
  KeySet available;
  if (auto valid = PassManager::validate(self.steps, available); !valid) {
    return py_fail(error_to_pyerr_with_record(std::move(valid).error()));
  }
  PassContext context;
  auto ran = PassManager::run_steps(working, self.steps, context);
  if (!ran) {
    return py_fail(
        error_to_pyerr_with_record(std::move(ran.error().error), std::move(ran.error().record)));
  }
  return TransformationOutput{std::move(*ran), std::move(working),
                              std::make_shared<const PassContext>(std::move(context))};
}

// Only the output's record is used: any manager maps back through any output.
struct OutputArg {
  SharedBorrow borrow;
  const TransformationOutput* output;
  static PyResult<OutputArg> extract(PyObject* object) {
    OV_TRY(PyTransformationOutput::downcast(object));
    SharedBorrow held = OV_TRY(PyTransformationOutput::borrow(object));
    return OutputArg{std::move(held), &PyTransformationOutput::payload(object)};
  }
};

}  // namespace

template <>
struct FromPy<OutputArg> : ExtractVia<&OutputArg::extract> {};

namespace {

PyResult<Solution> backwards(const PassManager&, SolutionArg solution, OutputArg ir) {
  Solution copy = OV_TRY(as_py_result(solution.copy()));
  return pass_result(ir.output->record.backward(std::move(copy)));
}

Result<std::string> describe(const PassManager& self) { return self.describe(); }

// ---- output ----

// A copy sharing the output's environment; the terms of a large model take a while to copy.
Result<PyModelPayload> output_model(const TransformationOutput& self) {
  InterruptPoll poll;
  return PyModel::from_model(OV_TRY(self.model.clone(poll)));
}

Result<TransformationRecord> output_record(const TransformationOutput& self) {
  InterruptPoll poll;
  return copy_record(self.record, poll);
}

ContextHandle output_context(const TransformationOutput& self) {
  return PyPassContext::copy_of(*self.context);
}

}  // namespace

void PyPassManager::define(ClassBuilder<PyPassManager>& c) {
  c.constructor<"(passes)", &new_manager>();
  c.slot<Py_tp_str, &describe>();
  c.slot<Py_tp_repr, &describe>();
  c.method<"add(pass)", &add>();
  c.method<"run(model)", &run>();
  c.method<"backwards(solution, ir)", &backwards>();
}

void PyTransformationOutput::define(ClassBuilder<PyTransformationOutput>& c) {
  c.getter<"model", &output_model>();
  c.getter<"record", &output_record>();
  c.getter<"context", &output_context>();
}

}  // namespace ov::py
