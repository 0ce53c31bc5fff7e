// Errors bound for Python: `LazyPyError` (type and text, no Python object) and
// `PendingPyError` (lazy, or an exception instance already made).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"  // OV_TRY works on PyResult too
#include "python/error/exception_types.hpp"

namespace ov::py {

// Holds no Python object: it may be made, moved and dropped on any thread. The str and the
// instance are made only when it is raised.
class LazyPyError {
 public:
  /// Owned message, handed over without copying.
  LazyPyError(PyExc type, std::string message) noexcept : type_(type), owned_(std::move(message)) {}
  /// Static message, never copied or released.
  static LazyPyError fixed(PyExc type, std::string_view message) noexcept {
    LazyPyError error(type);
    error.static_ = message;
    return error;
  }

  PyExc type() const noexcept { return type_; }
  std::string_view message() const noexcept {
    return static_.data() != nullptr ? static_ : std::string_view(owned_);
  }

  /// Raises it as the current exception (`PyErr_SetObject(type, str)`); attached.
  /// A str that cannot be made is an internal failure (panics).
  void raise() &&;

 private:
  explicit LazyPyError(PyExc type) noexcept : type_(type) {}
  PyExc type_;
  std::string owned_;
  std::string_view static_;
};

// An error on its way to Python. The made state owns one reference; dropped on a thread that
// is not attached, that release is deferred to the next entry point.
class [[nodiscard]] PendingPyError {
 public:
  PendingPyError(LazyPyError lazy) noexcept : lazy_(std::move(lazy)) {}
  /// Takes over a new reference to an exception instance.
  static PendingPyError made(PyObject* instance) noexcept {
    PendingPyError error(LazyPyError::fixed(PyExc::SystemError, {}));
    error.instance_ = instance;
    return error;
  }
  /// Takes the interpreter's raised exception (a SystemError when none is set); attached.
  static PendingPyError fetch() noexcept;

  PendingPyError(PendingPyError&& other) noexcept
      : lazy_(std::move(other.lazy_)), instance_(std::exchange(other.instance_, nullptr)) {}
  PendingPyError& operator=(PendingPyError&& other) noexcept;
  PendingPyError(const PendingPyError&) = delete;
  PendingPyError& operator=(const PendingPyError&) = delete;
  ~PendingPyError();

  bool is_made() const noexcept { return instance_ != nullptr; }
  /// An `Exception`: a failure a caller may wrap as the cause of its own error. Any other kind
  /// (KeyboardInterrupt, SystemExit: a stop) ends the call and is raised unchanged.
  bool is_ordinary() const noexcept;
  /// An ordinary failure other than RecursionError and MemoryError, or one caused by them: one a
  /// caller may also discard, to go another way, or stand in for with an error of its own that
  /// only quotes it. A stack or memory that ran out says nothing about the value being read (it
  /// is no wrong type), and trying the other ways would go as deep again at every level of a
  /// recursion, so these go on up as they are (or as a cause). So does an error caused by one,
  /// such as a pass failure that wraps it.
  bool is_discardable() const noexcept;
  /// The lazy error; meaningful only when not made.
  const LazyPyError& lazy() const noexcept { return lazy_; }

  /// Raises it as the current exception; attached.
  void restore() &&;
  /// The exception instance as a new reference, made now if lazy; attached.
  [[nodiscard]] PyObject* into_instance() &&;

 private:
  LazyPyError lazy_;
  PyObject* instance_ = nullptr;
};

template <class T>
using PyResult = std::expected<T, PendingPyError>;

inline std::unexpected<PendingPyError> py_fail(PendingPyError error) {
  return std::unexpected<PendingPyError>(std::move(error));
}
inline std::unexpected<PendingPyError> py_fail(PyExc type, std::string message) {
  return py_fail(PendingPyError(LazyPyError(type, std::move(message))));
}
/// A failure with a static message text.
inline std::unexpected<PendingPyError> py_fail_fixed(PyExc type, std::string_view message) {
  return py_fail(PendingPyError(LazyPyError::fixed(type, message)));
}
/// The interpreter's raised exception as a failure (after a C API call reported one).
inline std::unexpected<PendingPyError> py_fail_fetched() {
  return py_fail(PendingPyError::fetch());
}

/// Clears the raised exception when it is discardable; any other kind is taken as the failure,
/// to be raised unchanged. For the quiet places that try Python code and go another way when it
/// fails; attached, with an exception raised.
PyResult<void> discard_ordinary_error();

/// The failure of `attempt` when it is not discardable (taken out of it), so that a caller about
/// to discard or replace that failure stops instead; success otherwise.
template <class T>
PyResult<void> propagate_stop(PyResult<T>& attempt) {
  if (attempt || attempt.error().is_discardable()) [[likely]]
    return {};
  return py_fail(std::move(attempt).error());
}

/// A new error of `outer` whose `__cause__` is `cause`; attached.
PendingPyError with_cause(LazyPyError outer, PendingPyError cause);

/// `error` with the note "while processing '{name}'" added. An error that is not discardable is
/// returned unchanged; a discardable failure of `add_note` is ignored.
PendingPyError with_argument_note(PendingPyError error, std::string_view name);

/// The qualified name of the exception's type ("" when it cannot be read); attached.
std::string exception_type_name(PyObject* exception);

/// Python exception text: the type's qualified name, ": ", then str() of the exception, or
/// ": <exception str() failed>" when that raises a discardable error; any other is the failure.
/// Attached.
PyResult<std::string> python_exception_text(PyObject* exception);

}  // namespace ov::py
