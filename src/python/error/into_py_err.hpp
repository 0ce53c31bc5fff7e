// Conversion of core errors into Python errors, and the core error cause that holds a Python
// exception raised by a user callable.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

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

// A Python exception as the cause of a core error, with its text read once when it was made:
// a display runs no Python code, so quoting a cause in several messages cannot run str() again
// (which may be user code as deep as the failure itself). Its reference is released through the
// deferred release queue, so the holding error may be dropped on any thread.
class PyErrorCause final : public ErrorCause {
 public:
  /// Takes over a new reference to an exception instance; `text` is what `display` gives.
  PyErrorCause(PyObject* exception, std::string text) noexcept
      : exception_(exception), text_(std::move(text)) {}
  ~PyErrorCause() override;
  PyErrorCause(const PyErrorCause&) = delete;
  PyErrorCause& operator=(const PyErrorCause&) = delete;

  /// A cause over `exception` (reference taken over), its text `python_exception_text` read
  /// now; a stop raised by str() is the failure (`exception` released). Attached.
  static PyResult<CauseHandle> read(PyObject* exception);

  /// The exception instance (borrowed).
  PyObject* exception() const noexcept { return exception_; }

  std::string display() const override { return text_; }
  std::string debug() const override;

 private:
  PyObject* exception_;
  std::string text_;
};

/// `WithCause(Interrupted, E)` for an exception E that is not ordinary: it stops the core's work
/// and is raised as itself. Takes over the reference; attached.
Error interrupted_by(PyObject* exception);

/// A failure of Python code the core called, as `WithCause(outer(text), E)` whose text is E's
/// Python text, read once (the cause shows it too, or only E's type name when E is itself a
/// pass failure, whose text already quotes its chain); E not ordinary, or a stop raised while
/// that text is made, is `interrupted_by` instead. Attached.
Error python_failure(PendingPyError failure, Error (*outer)(std::string));

}  // namespace ov::py
