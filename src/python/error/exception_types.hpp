// The module's 39 exception types (created once per process) and the interpreter's own types
// that errors bound for Python may name.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

namespace ov::py {

// The 39 module types in the order module initialisation adds them, then interpreter types.
enum class PyExc : uint8_t {
  OrvelaError,
  UnsupportedOperationError,
  CompressionError,
  InternalPanicError,
  ComputationError,
  DuplicateConstraintNameError,
  VariableOutOfRangeError,
  VariableExistsError,
  VariableNotExistingError,
  VariableCreationError,
  VariablesFromDifferentEnvsError,
  DifferentEnvsError,
  NoActiveEnvironmentFoundError,
  MultipleActiveEnvironmentsError,
  DecodeError,
  IllegalConstraintNameError,
  TranslationError,
  ModelNotQuadraticError,
  ModelNotUnconstrainedError,
  ModelSenseNotMinimizeError,
  ModelVtypeError,
  VariableNamesError,
  EvaluationError,
  SolutionTranslationError,
  SampleIncorrectLengthError,
  SampleUnexpectedVariableError,
  SampleIncompatibleVtypeError,
  StartCannotBeInferredError,
  SampleColCreationError,
  NoConstraintForKeyError,
  TransformationError,
  TransformationPassError,
  AnalysisPassError,
  IfElsePassError,
  MetaAnalysisPassError,
  TransformError,
  RandomSamplingError,
  InvalidToleranceError,
  ModelInfeasibleError,
  // Interpreter types: no creation needed.
  IndexError,
  TypeError,
  ValueError,
  OverflowError,
  RuntimeError,
  AttributeError,
  SystemError,
  KeyboardInterrupt,
};

inline constexpr int kModuleExceptionCount = 39;

/// The type object, a borrowed reference valid for the process. A module type is created on
/// its first fetch (its base first); a creation failure is an internal failure (panics).
PyObject* exception_type(PyExc exc);

/// Fills every module type's cell with the type of the same name in `module`, where they are
/// still empty: a second extension built on this layer (the tests' hook module) then raises the
/// very types of the module. False with the interpreter's error set when one is missing.
bool adopt_exception_types(PyObject* module);

/// The bare name of a module type ("PyDecodeError"); "IndexError" etc. for interpreter types.
std::string_view exception_name(PyExc exc) noexcept;

}  // namespace ov::py
