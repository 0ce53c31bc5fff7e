// Conversion of core errors into Python errors, and the core error cause that holds a Python
// exception raised by a user callable.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "base/error.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

/// The exception type of each error kind (`WithCause`: that of the wrapped error).
PyExc exception_for_kind(ErrorKind kind) noexcept;

/// Consumes a core error. Lazy, with the error's message, unless a `WithCause` level carries a
/// Python exception: then the instance is made now with that exception as `__cause__`
/// (innermost first, so the outermost Python cause remains). `Interrupted` is KeyboardInterrupt
/// "interrupted"; the call frame replaces it with what the signal handler raises.
PendingPyError into_py_err(const Error& error);

// A Python exception as the cause of a core error. Its reference is released through the
// deferred release queue, so the holding error may be dropped on any thread.
class PyErrorCause final : public ErrorCause {
 public:
  /// Takes over a new reference to an exception instance. With `name_only`, the cause's text is
  /// its type's qualified name alone: for an exception whose full text the error it causes
  /// already quotes (a nested pass failure), so nested failures do not repeat each other.
  explicit PyErrorCause(PyObject* exception, bool name_only = false) noexcept
      : exception_(exception), name_only_(name_only) {}
  ~PyErrorCause() override;
  PyErrorCause(const PyErrorCause&) = delete;
  PyErrorCause& operator=(const PyErrorCause&) = delete;

  /// Takes the interpreter's raised exception as a cause; attached.
  static CauseHandle fetch();
  /// A cause from an error bound for Python (made into its instance now); attached.
  static CauseHandle from(PendingPyError error);

  /// The exception instance (borrowed).
  PyObject* exception() const noexcept { return exception_; }

  /// "TypeName: str(exception)", or "TypeName" with `name_only`.
  std::string display() const override;
  std::string debug() const override;

 private:
  PyObject* exception_;
  bool name_only_;
};

/// `WithCause(inner, the raised Python exception)`; attached.
Error error_with_python_cause(Error inner);

/// `WithCause(Interrupted, E)` for an exception E that is not ordinary: it stops the core's work
/// and is raised as itself. Takes over the reference; attached.
Error interrupted_by(PyObject* exception);

/// A failure of Python code the core called, as `WithCause(outer(text), E)` whose text is E's
/// Python text; E not ordinary, or a stop raised while that text is made, is `interrupted_by`
/// instead. Attached.
Error python_failure(PendingPyError failure, Error (*outer)(std::string));

}  // namespace ov::py
