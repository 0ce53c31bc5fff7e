// Raising and making the instances of errors bound for Python.
#include "python/error/py_error.hpp"

#include "base/panic.hpp"
#include "python/frame/py_ref.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

void LazyPyError::raise() && {
  PyObject* type = exception_type(type_);
  std::string_view text = message();
  PyObject* value = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (value == nullptr) [[unlikely]] {
    PyErr_WriteUnraisable(nullptr);
    panic("could not make the message of a raised error into a str");
  }
  Py_INCREF(type);
  PyErr_SetObject(type, value);
  Py_DECREF(value);
  Py_DECREF(type);
  owned_ = std::string();
}

PendingPyError PendingPyError::fetch() noexcept {
  PyObject* raised = PyErr_GetRaisedException();
  if (raised == nullptr) {
    return PendingPyError(
        LazyPyError::fixed(PyExc::SystemError, "error return without exception set"));
  }
  return made(raised);
}

PendingPyError& PendingPyError::operator=(PendingPyError&& other) noexcept {
  if (this != &other) {
    release_object(std::exchange(instance_, nullptr));
    lazy_ = std::move(other.lazy_);
    instance_ = std::exchange(other.instance_, nullptr);
  }
  return *this;
}

PendingPyError::~PendingPyError() { release_object(instance_); }

void PendingPyError::restore() && {
  if (instance_ != nullptr) {
    PyErr_SetRaisedException(std::exchange(instance_, nullptr));
    return;
  }
  std::move(lazy_).raise();
}

PyObject* PendingPyError::into_instance() && {
  if (instance_ != nullptr) return std::exchange(instance_, nullptr);
  std::move(lazy_).raise();
  return PyErr_GetRaisedException();
}

PendingPyError with_cause(LazyPyError outer, PendingPyError cause) {
  PyObject* cause_instance = std::move(cause).into_instance();
  PyObject* instance = PendingPyError(std::move(outer)).into_instance();
  PyException_SetCause(instance, cause_instance);
  return PendingPyError::made(instance);
}

bool PendingPyError::is_ordinary() const noexcept {
  if (instance_ == nullptr) return lazy_.type() != PyExc::KeyboardInterrupt;
  return PyObject_TypeCheck(instance_, reinterpret_cast<PyTypeObject*>(PyExc_Exception)) != 0;
}

namespace {

// A RecursionError or a MemoryError: the thread's stack or the process's memory ran out, which
// says nothing of the value that was being read.
bool is_exhaustion(PyObject* exception) noexcept {
  auto is_a = [exception](PyObject* type) {
    return PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(type)) != 0;
  };
  return is_a(PyExc_RecursionError) || is_a(PyExc_MemoryError);
}

// Whether `exception` or a cause in its `__cause__` chain is a RecursionError or a MemoryError:
// an error whose cause is one (a pass failure wrapping it) came of the same exhaustion. A chain
// may lead back into itself; the slow walker meets the fast one there. Only borrowed references
// are read, and no Python code runs.
bool caused_by_exhaustion(PyObject* exception) noexcept {
  PyObject* slow = exception;
  for (PyObject* fast = exception; fast != nullptr;) {
    if (is_exhaustion(fast)) return true;
    fast = reinterpret_cast<PyBaseExceptionObject*>(fast)->cause;
    if (fast == nullptr) break;
    if (is_exhaustion(fast)) return true;
    fast = reinterpret_cast<PyBaseExceptionObject*>(fast)->cause;
    slow = reinterpret_cast<PyBaseExceptionObject*>(slow)->cause;
    if (fast == slow) break;
  }
  return false;
}

}  // namespace

bool PendingPyError::is_discardable() const noexcept {
  // No lazy error is a RecursionError or a MemoryError: a failed allocation is raised by the
  // interpreter (`PyErr_NoMemory`) and taken made.
  if (instance_ == nullptr) return is_ordinary();
  return is_ordinary() && !caused_by_exhaustion(instance_);
}

PyResult<void> discard_ordinary_error() {
  PendingPyError raised = PendingPyError::fetch();
  if (!raised.is_discardable()) [[unlikely]]
    return py_fail(std::move(raised));
  return {};
}

PendingPyError with_argument_note(PendingPyError error, std::string_view name) {
  if (!error.is_discardable()) return error;
  PyObject* instance = std::move(error).into_instance();
  std::string note = "while processing '";
  note += name;
  note += '\'';
  PyObject* text = PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size()));
  PyObject* result =
      text == nullptr ? nullptr : PyObject_CallMethod(instance, "add_note", "O", text);
  Py_XDECREF(text);
  if (result == nullptr) {
    // An override of `add_note` is Python code.
    if (auto discarded = discard_ordinary_error(); !discarded) {
      Py_DECREF(instance);
      return std::move(discarded).error();
    }
  }
  Py_XDECREF(result);
  return PendingPyError::made(instance);
}

std::string exception_type_name(PyObject* exception) {
  std::string text;
  PyObject* qualname = PyType_GetQualName(Py_TYPE(exception));
  if (qualname != nullptr) {
    if (const char* utf8 = PyUnicode_AsUTF8(qualname)) text = utf8;
    Py_DECREF(qualname);
  }
  PyErr_Clear();
  return text;
}

PyResult<std::string> python_exception_text(PyObject* exception) {
  std::string text = exception_type_name(exception);
  PyRef str = PyRef::steal(PyObject_Str(exception));
  const char* utf8 = str ? PyUnicode_AsUTF8(str.get()) : nullptr;
  if (utf8 != nullptr) {
    text += ": ";
    text += utf8;
  } else {
    OV_TRY(discard_ordinary_error());
    text += ": <exception str() failed>";
  }
  return text;
}

}  // namespace ov::py
