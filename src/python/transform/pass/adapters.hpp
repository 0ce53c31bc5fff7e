// The adapters through which Python-defined passes run inside pass managers: each implements the
// interface of its kind by calling the Python object back, attached to the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "python/error/py_error.hpp"
#include "python/transform/py_object_holder.hpp"
#include "transform/backward_passes.hpp"
#include "transpiler/pass.hpp"

namespace ov::py {

// Every adapter holds the declarations read when its object was converted, frozen, and the
// object itself, whose run method is called at every run. Failures of a run are `External`; a
// Python exception stays their cause.

class PyTransformationPassAdapter final : public TransformationPassInterface {
 public:
  PyTransformationPassAdapter(std::string name, std::vector<std::string> required,
                              std::vector<std::string> invalidates, PyRef object) noexcept;
  const PyObjectHolder& object() const noexcept { return object_; }

  std::string_view id() const override { return kPyTransformationPassAdapterId; }
  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return required_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  /// `_forward(model, ctx)` must give (a model, an artifact object); a copy of the model
  /// replaces the working one (a deep copy when it belongs to another environment) and the
  /// artifact is stored in its envelope.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::vector<std::string> invalidates_;
  PyObjectHolder object_;
};

class PyAnalysisPassAdapter final : public AnalysisPassInterface {
 public:
  PyAnalysisPassAdapter(std::string name, std::vector<std::string> required, std::string provides,
                        PyRef object) noexcept;
  const PyObjectHolder& object() const noexcept { return object_; }

  std::string_view name() const override { return name_; }
  std::string_view provides() const override { return provides_; }
  std::span<const std::string> required() const override { return required_; }
  /// Stores what `_run(model, ctx)` returns under `provides`.
  [[nodiscard]] PassStatus run(const Model& model, const PassContext& snapshot,
                               PassContext& context) const override;

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::string provides_;
  PyObjectHolder object_;
};

class PyMetaAnalysisPassAdapter final : public MetaAnalysisPassInterface {
 public:
  PyMetaAnalysisPassAdapter(std::string name, std::string provides, PyRef object) noexcept;
  const PyObjectHolder& object() const noexcept { return object_; }

  std::string_view name() const override { return name_; }
  std::string_view provides() const override { return provides_; }
  /// Stores what `_run(passes)` returns, `passes` being the steps from this one on as objects.
  [[nodiscard]] PassStatus run(std::span<const PassStep> steps,
                               PassContext& context) const override;

 private:
  std::string name_;
  std::string provides_;
  PyObjectHolder object_;
};

class PyControlFlowPassAdapter final : public ControlFlowPassInterface {
 public:
  PyControlFlowPassAdapter(std::string name, std::vector<std::string> required,
                           std::vector<std::string> invalidates, std::vector<std::string> provides,
                           PyRef object) noexcept;
  const PyObjectHolder& object() const noexcept { return object_; }

  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return required_; }
  std::span<const std::string> provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  /// Unknown before the run: validation sees the declarations only.
  std::vector<std::span<const PassStep>> branches() const override { return {}; }
  /// The plan that `_run(model, ctx)` returns (a `PyControlFlowPlan`), copied.
  [[nodiscard]] PassResult<ControlFlowPlan> run(const Model& model,
                                                const PassContext& context) const override;

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::vector<std::string> invalidates_;
  std::vector<std::string> provides_;
  PyObjectHolder object_;
};

class PyCompositePassAdapter final : public CompositePassInterface {
 public:
  PyCompositePassAdapter(std::string name, std::vector<std::string> required, std::string provides,
                         std::vector<std::string> invalidates, PyRef object) noexcept;
  const PyObjectHolder& object() const noexcept { return object_; }

  std::string_view id() const override { return kPyCompositePassAdapterId; }
  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return required_; }
  std::string_view provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  /// As the transformation's, with `_forward` giving (model, artifact, result) and the result
  /// stored under `provides`.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model, const PassContext& snapshot,
                                               PassContext& context) const override;

 private:
  std::string name_;
  std::vector<std::string> required_;
  std::string provides_;
  std::vector<std::string> invalidates_;
  PyObjectHolder object_;
};

/// The step of a Python-defined pass: its declaration methods called once, in the order of its
/// kind, then the adapter around the object. A failing declaration is `PyOrvelaError` with the
/// Python exception as its cause.
PyResult<PassStep> transformation_adapter_step(PyObject* object);
PyResult<PassStep> analysis_adapter_step(PyObject* object);
PyResult<PassStep> meta_analysis_adapter_step(PyObject* object);
PyResult<PassStep> control_flow_adapter_step(PyObject* object);
PyResult<PassStep> composite_adapter_step(PyObject* object);

}  // namespace ov::py
