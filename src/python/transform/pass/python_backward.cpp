// Mapping solutions back through Python-defined passes.
#include "python/transform/pass/python_backward.hpp"

#include <optional>
#include <utility>

#include "python/frame/attach.hpp"
#include "python/sol/py_solution.hpp"
#include "python/transform/artifact/adapter_artifact.hpp"
#include "python/transform/pass/python_pass_classes.hpp"
#include "python/transform/python_calls.hpp"

namespace ov::py {

namespace {

// The handle of the solution `_backward` returned; `std::nullopt` when the pass class found
// again is no Python-defined pass (nothing is called then).
PyResult<std::optional<SolutionHandle>> call_backward(const AdapterArtifact& artifact,
                                                      SolutionHandle solution) {
  PyRef module = OV_TRY(import_module(artifact.pass_module));
  PyRef type = OV_TRY(attribute(module.get(), artifact.pass_qualname));
  if (!is_artifact_pass_class(type.get())) return std::optional<SolutionHandle>();
  PyRef method = OV_TRY(attribute(type.get(), "_backward"));
  PyRef result;
  {
    PyRef argument = OV_TRY(PySolution::wrap(std::move(solution)));
    PyObject* args[] = {artifact.artifact->get(), argument.get()};
    result = OV_TRY(call_python(method.get(), args));
  }
  OV_TRY(PySolution::downcast(result.get()));
  SharedBorrow held = OV_TRY(PySolution::borrow(result.get()));
  return std::optional<SolutionHandle>(PySolution::payload(result.get()));
}

}  // namespace

PassResult<Solution> python_pass_backward(const ErasedArtifact& erased, Solution solution) {
  const AdapterArtifact artifact = OV_TRY(PyTransformationPassAdapterArtifact::from_erased(erased));
  std::optional<SolutionHandle> mapped;
  {
    AttachInterpreter attach;
    auto called = call_backward(artifact, SolutionHandle::make(std::move(solution)));
    if (!called)
      return fail(TranspileError::external(wrap_python_error(std::move(called).error())));
    if (!*called) return fail(not_an_artifact_pass(artifact.pass_module, artifact.pass_qualname));
    mapped = std::move(**called);
  }
  // Every Python object of the call is released by now: another holder of the handle is Python
  // code that kept the solution, which would see it change under its feet.
  if (mapped->use_count() != 1) {
    return fail(TranspileError::external(
        Error::internal("Solution reference leaked out of backwards scope.")));
  }
  return std::move(*mapped->write());
}

}  // namespace ov::py
