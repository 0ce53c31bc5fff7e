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

CauseHandle PyErrorCause::fetch() { return from(PendingPyError::fetch()); }

CauseHandle PyErrorCause::from(PendingPyError error) {
  return std::make_shared<const PyErrorCause>(std::move(error).into_instance());
}

std::string PyErrorCause::display() const {
  AttachInterpreter attach;
  if (!name_only_) {
    // A display has no way to fail: a stop raised by str() ends here.
    if (auto text = python_exception_text(exception_)) return std::move(*text);
  }
  std::string text;
  PyObject* qualname = PyType_GetQualName(Py_TYPE(exception_));
  const char* utf8 = qualname != nullptr ? PyUnicode_AsUTF8(qualname) : nullptr;
  if (utf8 != nullptr) text = utf8;
  Py_XDECREF(qualname);
  PyErr_Clear();
  if (!name_only_) text += ": <exception str() failed>";
  return text;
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

Error error_with_python_cause(Error inner) {
  return Error::with_cause(std::move(inner), PyErrorCause::fetch());
}

Error interrupted_by(PyObject* exception) {
  return Error::with_cause(Error::interrupted(), std::make_shared<const PyErrorCause>(exception));
}

Error python_failure(PendingPyError failure, Error (*outer)(std::string)) {
  if (!failure.is_ordinary()) return interrupted_by(std::move(failure).into_instance());
  auto cause = std::make_shared<const PyErrorCause>(std::move(failure).into_instance());
  auto text = python_exception_text(cause->exception());
  if (!text) return interrupted_by(std::move(text).error().into_instance());
  return Error::with_cause(outer(std::move(*text)), std::move(cause));
}

}  // namespace ov::py
