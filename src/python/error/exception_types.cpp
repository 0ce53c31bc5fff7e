// Names, bases and docstrings of the module's exception types, and their once-only creation.
#include "python/error/exception_types.hpp"

#include <array>
#include <string>

#include "base/panic.hpp"
#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

// SystemError serves as the marker for two reasons. It is handled by the built-in branch of
// exception_type, and it never appears as a base in kExceptions. create maps it to Exception.
constexpr PyExc kNoBase = PyExc::SystemError;  // marks the root, whose base is Exception

// One row per module exception type: the short name, the PyExc whose type becomes the base, and
// the docstring passed to PyErr_NewExceptionWithDoc.
struct ExceptionInfo {
  const char* name;
  PyExc base;
  const char* doc;  // null: the type has no docstring
};

// Every base stands before the types derived from it.
constexpr std::array<ExceptionInfo, kModuleExceptionCount> kExceptions{{
    {"PyOrvelaError", kNoBase, "The based Orvela error type."},
    {"PyUnsupportedOperationError", PyExc::OrvelaError,
     "Raised when an operation is used on an unsupported type."},
    {"PyCompressionError", PyExc::OrvelaError,
     "Raised when an error occurred during the compression step of encoding."},
    {"PyInternalPanicError", PyExc::OrvelaError,
     "Raised when an internal and unrecoverable error occurred."},
    {"PyComputationError", PyExc::OrvelaError,
     "Raised when an error occurred in an internal computation."},
    {"PyDuplicateConstraintNameError", PyExc::OrvelaError,
     "Raised when a duplicate constraint name is used."},
    {"PyVariableOutOfRangeError", PyExc::OrvelaError,
     "Raised when a variable referenced in an expression is out of bounds for the environment.\n"
     "\n"
     "This error typically occurs when querying coefficients (linear, quadratic,\n"
     "or higher-order) from an `Expression` using a `Variable` whose index does not\n"
     "exist in the environment's internal registry.\n"
     "\n"
     "This may happen if:\n"
     "    - A variable is used from a different environment\n"
     "    - A variable was removed or never registered properly\n"
     "    - A raw index or tuple refers to a non-existent variable ID"},
    {"PyVariableExistsError", PyExc::OrvelaError,
     "Raised when trying to create a variable with a name that already exists.\n"
     "\n"
     "Variable names must be unique within an `Environment`. Attempting to redefine\n"
     "a variable with the same name will raise this exception."},
    {"PyVariableNotExistingError", PyExc::OrvelaError,
     "Raised when trying to get a variable with a name that does not exist."},
    {"PyVariableCreationError", PyExc::OrvelaError,
     "Raised when an error occurs during the creation of a variable.\n"
     "\n"
     "For example, binary and spin variables cannot be created with bounds."},
    {"PyVariablesFromDifferentEnvsError", PyExc::OrvelaError,
     "Raised when multiple variables from different environments are used together.\n"
     "\n"
     "All variables in an expression or constraint must belong to the same\n"
     "`Environment`. Mixing across environments is disallowed to ensure consistency."},
    {"PyDifferentEnvsError", PyExc::OrvelaError,
     "Raised when two incompatible environments are passed to a model or operation.\n"
     "\n"
     "Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n"
     "or in structural operations that require consistency across multiple environments."},
    {"PyNoActiveEnvironmentFoundError", PyExc::OrvelaError,
     "Raised when a variable or expression is created without an active environment context.\n"
     "\n"
     "This typically happens when not using `with Environment(): ...` and no environment\n"
     "was explicitly provided."},
    {"PyMultipleActiveEnvironmentsError", PyExc::OrvelaError,
     "Raised when multiple environments are active simultaneously.\n"
     "\n"
     "This is a logic error, since `orvela` only supports one active environment\n"
     "at a time. This is enforced to maintain clarity and safety."},
    {"PyDecodeError", PyExc::OrvelaError,
     "Raised when decoding or deserialization of binary data fails.\n"
     "\n"
     "This can occur if the encoded data is corrupted, incompatible, or not generated\n"
     "by `.encode()`."},
    {"PyIllegalConstraintNameError", PyExc::OrvelaError,
     "Raised when a constraint is tried to be created with an illegal name."},
    {"PyTranslationError", PyExc::OrvelaError, "Raised when an error occurred during translation."},
    {"PyModelNotQuadraticError", PyExc::TranslationError,
     "Raised when a model is expected to be quadratic but contains higher-order terms.\n"
     "\n"
     "Some solvers or transformations require the model to have at most quadratic\n"
     "expressions. This error signals that unsupported terms were detected."},
    {"PyModelNotUnconstrainedError", PyExc::TranslationError,
     "Raised when an operation requires an unconstrained model, but constraints are present.\n"
     "\n"
     "Some solution methods may only work on unconstrained models, such as when\n"
     "transforming a symbolic model to a low-level format."},
    {"PyModelSenseNotMinimizeError", PyExc::TranslationError,
     "Raised when an operation requires a model with minimization sense, but has maximization "
     "sense.\n"
     "\n"
     "Some model formats only work with minimization sense. In this case, consider\n"
     "setting the sense to `minimize` before the transformation, and multiplying the\n"
     "objective by `-1` if necessary."},
    {"PyModelVtypeError", PyExc::TranslationError,
     "Raised when an operation has certain constraints on a model's variable types that are "
     "violated.\n"
     "\n"
     "Some solution methods may only work on models where all variables have the same\n"
     "type, or where only certain variable types are permitted."},
    {"PyVariableNamesError", PyExc::TranslationError,
     "Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided "
     "variable names are invalid.\n"
     "\n"
     "If variable names are provided to the QuboTranslator, they have to be unique, and the number "
     "of names has to match the number of variables in the QUBO matrix."},
    {"PyEvaluationError", PyExc::OrvelaError,
     "Raised when an error occured during evaluation of a model."},
    {"PySolutionTranslationError", PyExc::OrvelaError, nullptr},
    {"PySampleIncorrectLengthError", PyExc::SolutionTranslationError,
     "Raised when a sample length is different from the number of model variables.\n"
     "\n"
     "When an external solution format is translated to an Orvela Solution, the number of\n"
     "variable assignments in the solution's sample has to exactly match the number of\n"
     "variables in the model environment that is passed to the translator."},
    {"PySampleUnexpectedVariableError", PyExc::SolutionTranslationError,
     "Raised when a sample contains a variable with a name that is not present in the "
     "environment.\n"
     "\n"
     "When a sample is translated to an Orvela Result, the currently active environment has to\n"
     "contain the same variables as the sample."},
    {"PySampleIncompatibleVtypeError", PyExc::SolutionTranslationError,
     "Raised when a sample's assignments have variable types incompatible with the model's "
     "variable types.\n"
     "\n"
     "When an external solution format is translated to a Orvela Solution, the variable\n"
     "assignments are tried to be converted into the model's corresponding variable type.\n"
     "This may fail when the assignment types are incompatible.\n"
     "\n"
     "Note that conversions with precision loss or truncation are admitted, but\n"
     "conversions of variables outside the permitted range will fail."},
    {"PyStartCannotBeInferredError", PyExc::OrvelaError,
     "To be raised when the start value in the quicksum cannot be inferred."},
    {"PySampleColCreationError", PyExc::OrvelaError,
     "Raised when an error occured during creation of a sample column."},
    {"PyNoConstraintForKeyError", PyExc::OrvelaError,
     "Raised getting a constraint from the constraints that does not exist."},
    {"PyTransformationError", PyExc::OrvelaError,
     "Raised when an error occured during a transformation."},
    {"PyTransformationPassError", PyExc::TransformationError,
     "Raised when an error occured during execution of a transformation pass."},
    {"PyAnalysisPassError", PyExc::TransformationError,
     "Raised when an error occured during execution of an analysis pass."},
    {"PyIfElsePassError", PyExc::TransformationError,
     "Raised when an error occured during execution of an analysis pass."},
    {"PyMetaAnalysisPassError", PyExc::TransformationError,
     "Raised when an error occured during execution of a meta analysis pass."},
    {"PyTransformError", PyExc::TransformationError,
     "Raised when an error occured during compilation."},
    {"PyRandomSamplingError", PyExc::OrvelaError,
     "Raised when an error occured during random sampling."},
    {"PyInvalidToleranceError", PyExc::OrvelaError,
     "Raised when an invalid tolerance is specified."},
    {"PyModelInfeasibleError", PyExc::TransformError,
     "Raised when the model is found to be infeasible."},
}};

// One cell per module exception, at the same index as its row in kExceptions. constinit fixes the
// empty state at compile time, so the cells are usable before any dynamic initialisation runs. A
// cell is filled either by create on first use or by adopt_exception_types.
constinit std::array<DetachedOnceCell, kModuleExceptionCount> g_cells{};

// Describes why a type could not be made and stops the process. The pending exception is taken and
// described as its type name plus its str() when that converts to UTF-8. With no pending exception
// the text stays "<unknown error>". Kept out of line as a cold path.
[[noreturn]] __attribute__((noinline, cold)) void creation_failed() {
  // PyErr_GetRaisedException removes the pending exception from the error state and returns a new
  // reference, which is released below.
  PyObject* raised = PyErr_GetRaisedException();
  std::string description = "<unknown error>";
  if (raised != nullptr) {
    description = Py_TYPE(raised)->tp_name;
    // If str() or the UTF-8 conversion fails, the description stays the type name alone.
    if (PyObject* text = PyObject_Str(raised)) {
      if (const char* utf8 = PyUnicode_AsUTF8(text)) {
        description += ": ";
        description += utf8;
      }
      Py_DECREF(text);
    }
    // Clears any error left by PyObject_Str or PyUnicode_AsUTF8; the original exception was
    // already taken out of the error state.
    PyErr_Clear();
    Py_DECREF(raised);
  }
  // For example, a MemoryError whose str() is empty gives "Failed to initialize new exception
  // type.: MemoryError: ".
  panic("Failed to initialize new exception type.: " + description);
}

// Resolves the base through exception_type, which first creates a module base that does not exist
// yet. The chain can therefore be built from any entry: PyModelInfeasibleError needs
// TransformError, which needs TransformationError, then OrvelaError, whose base is Exception.
PyObject* create(const ExceptionInfo& info) {
  PyObject* base = info.base == kNoBase ? PyExc_Exception : exception_type(info.base);
  // exception_type yields a borrowed reference. The extra reference keeps the base alive across
  // the call that makes the new type.
  Py_INCREF(base);
  // The dotted name sets the new type's module to builtins.errors and its __name__ to the part
  // after the last dot, such as PyOrvelaError.
  std::string full_name = std::string("builtins.errors.") + info.name;
  PyObject* type = PyErr_NewExceptionWithDoc(full_name.c_str(), info.doc, base, nullptr);
  Py_DECREF(base);
  // create never returns null: a failed creation ends the process.
  if (type == nullptr) creation_failed();
  return type;
}

}  // namespace

// Built-in kinds map straight to CPython's globals without touching a cell. Any other PyExc value
// is cast to an index into both kExceptions and g_cells. Module kinds must therefore be numbered
// from 0 in the table's order, and exception_name relies on the same mapping.
PyObject* exception_type(PyExc exc) {
  switch (exc) {
    case PyExc::IndexError:
      return PyExc_IndexError;
    case PyExc::TypeError:
      return PyExc_TypeError;
    case PyExc::ValueError:
      return PyExc_ValueError;
    case PyExc::OverflowError:
      return PyExc_OverflowError;
    case PyExc::RuntimeError:
      return PyExc_RuntimeError;
    case PyExc::AttributeError:
      return PyExc_AttributeError;
    case PyExc::SystemError:
      return PyExc_SystemError;
    case PyExc::KeyboardInterrupt:
      return PyExc_KeyboardInterrupt;
    default:
      break;
  }
  auto index = static_cast<size_t>(exc);
  DetachedOnceCell& cell = g_cells[index];
  // Fast path once the cell has been filled.
  if (PyObject* type = cell.get()) [[likely]]
    return type;
  // The type returned is the cell's content. create runs to fill it only when the cell is still
  // empty.
  return cell.get_or_fill([&] { return create(kExceptions[index]); });
}

// Fills the cells that are still empty from the module attributes named in kExceptions, in table
// order; a filled cell keeps its type. A missing attribute returns false at once, with
// PyObject_GetAttrString's error pending and the later rows not reached.
bool adopt_exception_types(PyObject* module) {
  for (int i = 0; i < kModuleExceptionCount; ++i) {
    const ExceptionInfo& info = kExceptions[static_cast<size_t>(i)];
    PyObject* type = g_cells[static_cast<size_t>(i)].get_or_fill(
        [&] { return PyObject_GetAttrString(module, info.name); });
    if (type == nullptr) return false;
  }
  return true;
}

// Built-in kinds give their Python names. Module kinds give the short name from the table, without
// the builtins.errors prefix the type was created with.
std::string_view exception_name(PyExc exc) noexcept {
  switch (exc) {
    case PyExc::IndexError:
      return "IndexError";
    case PyExc::TypeError:
      return "TypeError";
    case PyExc::ValueError:
      return "ValueError";
    case PyExc::OverflowError:
      return "OverflowError";
    case PyExc::RuntimeError:
      return "RuntimeError";
    case PyExc::AttributeError:
      return "AttributeError";
    case PyExc::SystemError:
      return "SystemError";
    case PyExc::KeyboardInterrupt:
      return "KeyboardInterrupt";
    default:
      return kExceptions[static_cast<size_t>(exc)].name;
  }
}

}  // namespace ov::py
