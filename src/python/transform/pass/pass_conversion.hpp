// The one rule by which a Python object that names a pass becomes a pass step, and the way back
// from a step to a Python object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <span>
#include <vector>

#include "python/frame/convert.hpp"
#include "transpiler/pass.hpp"

namespace ov::py {

// What kind of pass an object is, tried in a fixed order; an instance of a Python subclass of a
// built-in class is that built-in (its overrides play no part).
enum class PyPassKind : uint8_t {
  CheckModelSpecsAnalysis,
  MaxBiasAnalysis,
  MinValueForConstraintAnalysis,
  SpecsAnalysis,
  CheckInfeasibleConstraintsAnalysis,
  BinarySpinPass,
  ChangeSensePass,
  EqualityConstraintsToQuadraticPenaltyPass,
  GeToLeConstraintsPass,
  IntegerToBinaryPass,
  LeToEqConstraintsPass,
  ReduceInvertedBinaryPass,
  IfElsePass,
  ToBinaryMin,
  ToUnconsBin,
  Pipeline,
  CustomControlFlow,
  CustomTransformation,
  CustomAnalysis,
  CustomMetaAnalysis,
  CustomComposite,
  Other,
};

// One object classified. A `PyPipeline` is copied (name and steps) when it is classified, so a
// later change to it reaches no step made from this value.
struct PyPassArg {
  PyPassKind kind = PyPassKind::Other;
  PyRef object;
  std::optional<PassPipeline> pipeline;

  /// Never fails: an object of no pass class is `Other`.
  static PyResult<PyPassArg> extract(PyObject* object);
};
template <>
struct FromPy<PyPassArg> : ExtractVia<&PyPassArg::extract> {};

/// The step of a classified object: a copy of a built-in pass, a copy of a pipeline's step list
/// (steps shared), or an adapter around a Python-defined pass whose declarations are read now.
/// `Other` is the TypeError "Invalid pass object of type '{module}.{name}'. ..."; a failing
/// declaration is `PyOrvelaError` carrying the Python exception as its cause. `level`: that of
/// the list the step joins (1 for a manager's, 2 for a pipeline's, a branch's or a plan's); a
/// step nesting past `kPassNestingLimit` there is `PyTransformError` naming the limit.
PyResult<PassStep> pass_to_dyn(const PyPassArg& pass, size_t level);
/// `pass_to_dyn` of each, in order; the first failure ends it.
PyResult<std::vector<PassStep>> passes_to_dyn(std::span<const PyPassArg> passes, size_t level);
/// The nesting check of `pass_to_dyn` for steps made already.
PyResult<void> check_step_nesting(std::span<const PassStep> steps, size_t level);

/// The Python object of a step: a new object of a built-in class (a pipeline as a plain
/// `PyPipeline`), or the very object of a Python-defined pass. A pass of no known type is
/// `Internal` "cannot convert {kind} pass '{}' to a python pass.".
Result<PyRef> dyn_to_pypass(const PassStep& step);
/// A new list of `dyn_to_pypass` of each step; the first failure ends it.
Result<PyRef> dyn_to_pypass_list(std::span<const PassStep> steps);

}  // namespace ov::py
