// The fixed mapping from error kinds to exception types and the `WithCause` cause step.
#include "python/error/into_py_err.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "python/frame/attach.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

namespace {

constexpr std::array<PyExc, kErrorKindCount> kKindExceptions{{
    PyExc::DifferentEnvsError,             // DifferentEnvironments
    PyExc::VariableExistsError,            // VariableExists
    PyExc::VariableNotExistingError,       // VariableNotExisting
    PyExc::VariableNamesError,             // VariableNameInvalid
    PyExc::IllegalConstraintNameError,     // ConstraintNameInvalid
    PyExc::VariableCreationError,          // InvalidBounds
    PyExc::UnsupportedOperationError,      // InvalidInversion
    PyExc::CompressionError,               // Compression
    PyExc::DecodeError,                    // Decoding
    PyExc::OrvelaError,                    // Formatter
    PyExc::UnsupportedOperationError,      // UnsupportedOperation
    PyExc::OrvelaError,                    // Internal
    PyExc::SampleColCreationError,         // Dtype
    PyExc::ComputationError,               // Computation
    PyExc::NoConstraintForKeyError,        // NoConstraintForKey
    PyExc::DuplicateConstraintNameError,   // DuplicateConstraintName
    PyExc::ModelNotQuadraticError,         // ModelNotQuadratic
    PyExc::ModelNotUnconstrainedError,     // ModelNotUnconstrained
    PyExc::ModelSenseNotMinimizeError,     // ModelSenseNotMinimize
    PyExc::ModelVtypeError,                // Vtype
    PyExc::TranslationError,               // Translation
    PyExc::IndexError,                     // IndexOutOfBounds
    PyExc::EvaluationError,                // Evaluation
    PyExc::SampleIncorrectLengthError,     // SampleIncorrectLength
    PyExc::SampleUnexpectedVariableError,  // SampleUnexpectedVariable
    PyExc::SampleIncompatibleVtypeError,   // SampleIncompatibleVtype
    PyExc::VariableNamesError,             // VariableNames
    PyExc::TransformationPassError,        // TransformationPass
    PyExc::AnalysisPassError,              // AnalysisPass
    PyExc::IfElsePassError,                // IfElsePass
    PyExc::MetaAnalysisPassError,          // MetaAnalysisPass
    PyExc::TransformError,                 // Transformation
    PyExc::RandomSamplingError,            // RandomSampling
    PyExc::InvalidToleranceError,          // InvalidTolerance
    PyExc::ModelInfeasibleError,           // Infeasible
    PyExc::OrvelaError,                    // WithCause: never read, the wrapped error decides
    PyExc::KeyboardInterrupt,              // Interrupted: when the hook left no exception
}};

}  // namespace

PyExc exception_for_kind(ErrorKind kind) noexcept {
  return kKindExceptions[static_cast<size_t>(kind)];
}

PendingPyError into_py_err(const Error& error) {
  if (error.kind() != ErrorKind::WithCause) [[likely]] {
    return PendingPyError(LazyPyError(exception_for_kind(error.kind()), error.display()));
  }
  const auto* cause = dynamic_cast<const PyErrorCause*>(error.source().get());
  if (cause != nullptr && error.inner()->kind() == ErrorKind::Interrupted) {
    // A KeyboardInterrupt or SystemExit that stopped Python code the core called: raised as
    // itself.
    AttachInterpreter attach;
    return PendingPyError::made(Py_NewRef(cause->exception()));
  }
  PendingPyError converted = into_py_err(*error.inner());
  if (cause == nullptr) return converted;
  AttachInterpreter attach;
  PyObject* cause_instance = Py_NewRef(cause->exception());
  PyObject* instance = std::move(converted).into_instance();
  PyException_SetCause(instance, cause_instance);
  return PendingPyError::made(instance);
}

PyErrorCause::~PyErrorCause() { release_object(exception_); }

PyResult<CauseHandle> PyErrorCause::read(PyObject* exception) {
  auto text = python_exception_text(exception);
  if (!text) {
    Py_DECREF(exception);
    return py_fail(std::move(text).error());
  }
  return std::make_shared<const PyErrorCause>(exception, std::move(*text));
}

std::string PyErrorCause::debug() const {
  AttachInterpreter attach;
  std::string text = "PyErr { ";
  PyObject* repr = PyObject_Repr(exception_);
  const char* utf8 = repr != nullptr ? PyUnicode_AsUTF8(repr) : nullptr;
  text += utf8 != nullptr ? utf8 : "<unprintable exception>";
  if (utf8 == nullptr) PyErr_Clear();
  Py_XDECREF(repr);
  text += " }";
  return text;
}

Error interrupted_by(PyObject* exception) {
  // Raised as itself; the text only names it, as str() may be what was stopped.
  return Error::with_cause(Error::interrupted(), std::make_shared<const PyErrorCause>(
                                                     exception, exception_type_name(exception)));
}

Error python_failure(PendingPyError failure, Error (*outer)(std::string)) {
  // KeyboardInterrupt, SystemExit and their kin stop the whole call and are raised as
  // themselves, not as the cause of a failure.
  if (!failure.is_ordinary()) return interrupted_by(std::move(failure).into_instance());
  PyObject* exception = std::move(failure).into_instance();
  auto text = python_exception_text(exception);
  if (!text) {
    Py_DECREF(exception);
    return interrupted_by(std::move(text).error().into_instance());
  }
  // A pass failure raised from inside a pass (a manager run by a Python pass) already quotes its
  // whole chain: as a cause it shows its type's name alone, so the text of n nested failures
  // stays linear in n.
  const bool nested = PyObject_TypeCheck(
      exception, reinterpret_cast<PyTypeObject*>(exception_type(PyExc::TransformError)));
  std::string cause_text = nested ? exception_type_name(exception) : *text;
  return Error::with_cause(outer(std::move(*text)),
                           std::make_shared<const PyErrorCause>(exception, std::move(cause_text)));
}

}  // namespace ov::py
