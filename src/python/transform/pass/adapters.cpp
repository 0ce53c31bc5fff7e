// Python-defined passes run by the pass manager: the declarations read at conversion, and the
// calls back into Python at every run.
#include "python/transform/pass/adapters.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/interrupt.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/attach.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/model/py_model.hpp"
#include "python/transform/artifact/adapter_artifact.hpp"
#include "python/transform/pass/context.hpp"
#include "python/transform/pass/if_else.hpp"
#include "python/transform/pass/pass_conversion.hpp"
#include "python/transform/python_calls.hpp"

namespace ov::py {

namespace {

// ---- declarations ----

PyResult<std::string> declared_text(PyObject* object, std::string_view method) {
  // Calls the method with no arguments and requires a `str` back. Another type fails through
  // `extract_str`, and `declared` then wraps that failure.
  PyRef result = OV_TRY(call_method(object, method));
  return std::string(OV_TRY(extract_str(result.get())));
}

// Like `declared_text`, but the method's result is read as a sequence whose items each go through
// `extract_str`. So `requires()` returning, say, a list holding an int fails the same way a
// non-`str` name does.
PyResult<std::vector<std::string>> declared_texts(PyObject* object, std::string_view method) {
  PyRef result = OV_TRY(call_method(object, method));
  return extract_sequence<std::string>(result.get(), [](PyObject* item) -> PyResult<std::string> {
    return std::string(OV_TRY(extract_str(item)));
  });
}

// A declaration that failed: the Python exception kept as the cause of the raised error.
template <class T>
PyResult<T> declared(PyResult<T>&& value) {
  // On success the value passes through untouched. On failure the pending Python exception is
  // wrapped into the library's error and raised as a new one, so the declaration methods' callers
  // only ever see that error type.
  if (!value) [[unlikely]]
    return py_fail(into_py_err(wrap_python_error(std::move(value).error())));
  return std::move(*value);
}

// ---- runs ----

TranspileError python_failure(PendingPyError error) {
  // Every run path uses this for a Python failure, so the pass manager gets an `External` error
  // like any other failed step.
  return TranspileError::external(wrap_python_error(std::move(error)));
}

// `method(model, ctx)` on the object, with a new `PyModel` over a copy of the model (the run's
// environment shared) and a new `PyPassContext` over a copy of the context. Attached.
PyResult<PyRef> call_with_model(PyObject* object, std::string_view method, const Model& model,
                                const PassContext& context) {
  // The terms of millions of rows take a while to copy.
  InterruptPoll poll;
  // A stop requested during the copy ends the call here, before the Python method runs. The
  // caller's model is only read.
  Model copy = OV_TRY(as_py_result(model.clone(poll)));
  // The Python code gets its own model and context, so nothing it edits on them reaches the
  // working model or the run's context. Only what `_forward` returns is taken back, by
  // `take_model`.
  PyRef py_model = OV_TRY(PyModel::wrap(PyModel::from_model(std::move(copy))));
  PyRef py_context = OV_TRY(PyPassContext::wrap(PyPassContext::copy_of(context)));
  // Argument order of both `_forward` and `_run`: the model first, then the context.
  PyObject* args[] = {py_model.get(), py_context.get()};
  return call_method(object, method, args);
}

// What a `_forward` gave, taken out of Python.
struct Forwarded {
  // The module and qualified name of the object's class, read before `_forward` runs, so the
  // artifact can name the pass that made it.
  std::string pass_module;
  std::string pass_qualname;
  // Optional only so that `out` can exist before the call. `call_forward` sets it on every
  // successful return, and `forward` relies on that.
  std::optional<ModelHandle> model;  // the returned model's own handle, copied after detaching
  // The tuple's second item, kept as it is and shared by whoever holds the artifact.
  std::shared_ptr<const PyObjectHolder> artifact;
  std::shared_ptr<const PyObjectHolder> result;  // composite passes only
};

// Reads an attribute of a type object that must be a `str`, such as `__module__`.
PyResult<std::string> class_text(PyObject* type, const char* attribute_name) {
  PyRef value = OV_TRY(attribute(type, attribute_name));
  return std::string(OV_TRY(extract_str(value.get())));
}

// The outer layer holds a Python failure, the inner one a failure of the result's shape.
PyResult<PassResult<Forwarded>> call_forward(PyObject* object, const Model& model,
                                             const PassContext& context, Py_ssize_t items,
                                             std::string_view shape) {
  // Filled step by step and returned only when every step succeeds.
  Forwarded out;
  {
    // The block ends the reference to the class as soon as the two names are copied out.
    PyRef type = OV_TRY(attribute(object, "__class__"));
    out.pass_module = OV_TRY(class_text(type.get(), "__module__"));
    out.pass_qualname = OV_TRY(class_text(type.get(), "__qualname__"));
  }
  PyRef result = OV_TRY(call_with_model(object, "_forward", model, context));
  // A non-tuple is a Python error, the outer layer, which `forward` turns into a Python failure.
  if (!PyTuple_Check(result.get())) return py_fail(downcast_error(result.get(), "tuple"));
  // A tuple of the wrong size is the inner layer: an internal error carrying `shape`. For example,
  // a composite whose `_forward` returns a pair fails with "expected (model, artifact, result)".
  if (PyTuple_GET_SIZE(result.get()) != items) {
    return PassResult<Forwarded>(
        fail(TranspileError::external(Error::internal(std::string(shape)))));
  }
  // A borrowed item of `result`, valid while `result` is alive.
  PyObject* returned = PyTuple_GET_ITEM(result.get(), 0);
  // The first item must be a `PyModel`; returning None, for instance, fails here as a Python
  // error.
  OV_TRY(PyModel::downcast(returned));
  {
    // The borrow is held only while the model handle is copied out of the payload.
    SharedBorrow held = OV_TRY(PyModel::borrow(returned));
    out.model = PyModel::payload(returned).model;
  }
  // The item is held on its own, so it outlives the returned tuple.
  out.artifact =
      std::make_shared<const PyObjectHolder>(PyRef::borrow(PyTuple_GET_ITEM(result.get(), 1)));
  // Only composite runs ask for three items; for a transformation `out.result` stays empty.
  if (items == 3) {
    out.result =
        std::make_shared<const PyObjectHolder>(PyRef::borrow(PyTuple_GET_ITEM(result.get(), 2)));
  }
  return PassResult<Forwarded>(std::move(out));
}

// The returned model copied into the run in place of the working model: sharing the
// environment when it is the run's own, else deeply onto an environment of the run's own (as the
// manager takes its input), so that later steps never edit another environment, the caller's or
// one the pass code still holds. Detached and polled: the read lock is held while no Python code
// runs, and a stop leaves the working model as it was.
PassStatus take_model(const ModelHandle& returned, Model& model) {
  // `same` picks the copy. A pass that returns the model it was given (or one built on it) shares
  // the run's environment, because `call_with_model` cloned onto that environment, so a plain
  // clone is enough.
  InterruptPoll poll;
  Result<Model> copy = [&] {
    // The read guard lives only inside the lambda, so the lock is released before the working
    // model is assigned.
    auto source = returned.read();
    return source->environment.same(model.environment) ? source->clone(poll)
                                                       : source->deep_clone(poll);
  }();
  // A failed or stopped copy returns before the assignment, so the working model keeps its
  // previous value.
  if (!copy) return fail(TranspileError::external(std::move(copy).error()));
  model = std::move(*copy);
  return {};
}

// A transformation's or composite's run up to its artifact: the returned model replaces the
// working model.
PassResult<Forwarded> forward(PyObject* object, Model& model, const PassContext& context,
                              Py_ssize_t items, std::string_view shape) {
  // The lambda confines the attachment to the Python call. `take_model` below runs detached.
  PassResult<Forwarded> forwarded = [&]() -> PassResult<Forwarded> {
    AttachInterpreter attach;
    auto called = call_forward(object, model, context, items, shape);
    if (!called) return fail(python_failure(std::move(called).error()));
    return std::move(*called);
  }();
  // Either failure layer returns here, before `model` is touched.
  if (!forwarded) return forwarded;
  // `model` is always set when `forwarded` holds a value; see `call_forward`.
  if (auto taken = take_model(*forwarded->model, model); !taken)
    return fail(std::move(taken).error());
  return forwarded;
}

// Moves the names and the artifact out of `forwarded`, leaving those fields empty. A composite has
// already moved its `result` out before calling this.
PassResult<ErasedArtifact> erased(Forwarded& forwarded) {
  AdapterArtifact artifact{std::move(forwarded.pass_module), std::move(forwarded.pass_qualname),
                           std::move(forwarded.artifact)};
  return PyTransformationPassAdapterArtifact::to_erased(artifact);
}

}  // namespace

// ---- transformation ----

PyTransformationPassAdapter::PyTransformationPassAdapter(std::string name,
                                                         std::vector<std::string> required,
                                                         std::vector<std::string> invalidates,
                                                         PyRef object) noexcept
    : name_(std::move(name)),
      required_(std::move(required)),
      invalidates_(std::move(invalidates)),
      object_(std::move(object)) {}

PassResult<ErasedArtifact> PyTransformationPassAdapter::run(Model& model,
                                                            const PassContext& context) const {
  // `2` is the tuple size `_forward` must return; the text is the error message when the size is
  // wrong.
  auto forwarded = forward(object_.get(), model, context, 2, "expected (_model, _artifact)");
  if (!forwarded) return fail(std::move(forwarded).error());
  return erased(*forwarded);
}

// The declarations are read in the order name, requires, invalidates. The first one that fails
// stops the conversion, and the later methods are never called. The values are frozen in the
// adapter, while the object itself is kept for the runs.
PyResult<PassStep> transformation_adapter_step(PyObject* object) {
  std::string name = OV_TRY(declared(declared_text(object, "name")));
  std::vector<std::string> required = OV_TRY(declared(declared_texts(object, "requires")));
  std::vector<std::string> invalidates = OV_TRY(declared(declared_texts(object, "invalidates")));
  return PassStep(std::make_shared<const PyTransformationPassAdapter>(
      std::move(name), std::move(required), std::move(invalidates), PyRef::borrow(object)));
}

// ---- analysis ----

PyAnalysisPassAdapter::PyAnalysisPassAdapter(std::string name, std::vector<std::string> required,
                                             std::string provides, PyRef object) noexcept
    : name_(std::move(name)),
      required_(std::move(required)),
      provides_(std::move(provides)),
      object_(std::move(object)) {}

PassStatus PyAnalysisPassAdapter::run(const Model& model, const PassContext& snapshot,
                                      PassContext& context) const {
  std::shared_ptr<const PyResultHolder> result;
  {
    // Attached only for the call and for building the holder, which owns the returned Python
    // reference.
    AttachInterpreter attach;
    auto called = call_with_model(object_.get(), "_run", model, snapshot);
    if (!called) return fail(python_failure(std::move(called).error()));
    result = std::make_shared<const PyResultHolder>(std::move(*called));
  }
  // Runs after detaching. A result already stored under `provides_` is replaced.
  insert_py_result(context, provides_, std::move(result));
  return {};
}

PyResult<PassStep> analysis_adapter_step(PyObject* object) {
  std::string name = OV_TRY(declared(declared_text(object, "name")));
  std::vector<std::string> required = OV_TRY(declared(declared_texts(object, "requires")));
  std::string provides = OV_TRY(declared(declared_text(object, "provides")));
  return PassStep(std::make_shared<const PyAnalysisPassAdapter>(
      std::move(name), std::move(required), std::move(provides), PyRef::borrow(object)));
}

// ---- meta-analysis ----

PyMetaAnalysisPassAdapter::PyMetaAnalysisPassAdapter(std::string name, std::string provides,
                                                     PyRef object) noexcept
    : name_(std::move(name)), provides_(std::move(provides)), object_(std::move(object)) {}

// The meta-analysis gets neither a model nor a context, only the steps converted into Python
// objects.
PassStatus PyMetaAnalysisPassAdapter::run(std::span<const PassStep> steps,
                                          PassContext& context) const {
  std::shared_ptr<const PyResultHolder> result;
  {
    AttachInterpreter attach;
    auto passes = dyn_to_pypass_list(steps);
    // A failed conversion is not a pending Python exception, so it is wrapped directly as
    // `External` rather than through `python_failure`.
    if (!passes) return fail(TranspileError::external(std::move(passes).error()));
    PyObject* args[] = {passes->get()};
    auto called = call_method(object_.get(), "_run", args);
    if (!called) return fail(python_failure(std::move(called).error()));
    result = std::make_shared<const PyResultHolder>(std::move(*called));
  }
  insert_py_result(context, provides_, std::move(result));
  return {};
}

PyResult<PassStep> meta_analysis_adapter_step(PyObject* object) {
  std::string name = OV_TRY(declared(declared_text(object, "name")));
  std::string provides = OV_TRY(declared(declared_text(object, "provides")));
  return PassStep(std::make_shared<const PyMetaAnalysisPassAdapter>(
      std::move(name), std::move(provides), PyRef::borrow(object)));
}

// ---- control flow ----

PyControlFlowPassAdapter::PyControlFlowPassAdapter(std::string name,
                                                   std::vector<std::string> required,
                                                   std::vector<std::string> invalidates,
                                                   std::vector<std::string> provides,
                                                   PyRef object) noexcept
    : name_(std::move(name)),
      required_(std::move(required)),
      invalidates_(std::move(invalidates)),
      provides_(std::move(provides)),
      object_(std::move(object)) {}

PassResult<ControlFlowPlan> PyControlFlowPassAdapter::run(const Model& model,
                                                          const PassContext& context) const {
  // Attached for the whole run: the plan is copied out of the Python object while its borrow is
  // held.
  AttachInterpreter attach;
  auto planned = [&]() -> PyResult<ControlFlowPlan> {
    PyRef result = OV_TRY(call_with_model(object_.get(), "_run", model, context));
    // `_run` must return a `PyControlFlowPlan`; anything else becomes a Python failure.
    OV_TRY(PyControlFlowPlan::downcast(result.get()));
    SharedBorrow held = OV_TRY(PyControlFlowPlan::borrow(result.get()));
    // Returns a copy of the plan, so the Python object may change or die afterwards.
    return PyControlFlowPlan::payload(result.get());
  }();
  if (!planned) return fail(python_failure(std::move(planned).error()));
  return std::move(*planned);
}

// The declarations are read in the order name, requires, invalidates, provides, stopping at the
// first that fails.
PyResult<PassStep> control_flow_adapter_step(PyObject* object) {
  std::string name = OV_TRY(declared(declared_text(object, "name")));
  std::vector<std::string> required = OV_TRY(declared(declared_texts(object, "requires")));
  std::vector<std::string> invalidates = OV_TRY(declared(declared_texts(object, "invalidates")));
  std::vector<std::string> provides = OV_TRY(declared(declared_texts(object, "provides")));
  return PassStep(std::make_shared<const PyControlFlowPassAdapter>(
      std::move(name), std::move(required), std::move(invalidates), std::move(provides),
      PyRef::borrow(object)));
}

// ---- composite ----

PyCompositePassAdapter::PyCompositePassAdapter(std::string name, std::vector<std::string> required,
                                               std::string provides,
                                               std::vector<std::string> invalidates,
                                               PyRef object) noexcept
    : name_(std::move(name)),
      required_(std::move(required)),
      provides_(std::move(provides)),
      invalidates_(std::move(invalidates)),
      object_(std::move(object)) {}

PassResult<ErasedArtifact> PyCompositePassAdapter::run(Model& model, const PassContext& snapshot,
                                                       PassContext& context) const {
  // `_forward` sees a copy of the snapshot, not of the context being filled.
  auto forwarded = forward(object_.get(), model, snapshot, 3, "expected (model, artifact, result)");
  if (!forwarded) return fail(std::move(forwarded).error());
  // Taken before `erased`, which moves the other fields. It is set here because three items were
  // required.
  insert_py_result(context, provides_, std::move(forwarded->result));
  return erased(*forwarded);
}

// The declarations are read in the order name, requires, provides, invalidates, stopping at the
// first that fails.
PyResult<PassStep> composite_adapter_step(PyObject* object) {
  std::string name = OV_TRY(declared(declared_text(object, "name")));
  std::vector<std::string> required = OV_TRY(declared(declared_texts(object, "requires")));
  std::string provides = OV_TRY(declared(declared_text(object, "provides")));
  std::vector<std::string> invalidates = OV_TRY(declared(declared_texts(object, "invalidates")));
  return PassStep(std::make_shared<const PyCompositePassAdapter>(
      std::move(name), std::move(required), std::move(provides), std::move(invalidates),
      PyRef::borrow(object)));
}

}  // namespace ov::py
