// Conversion of caught internal failures into Python exceptions.
#include "python/unwind/panic_bridge.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "base/panic.hpp"
#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

constinit DetachedOnceCell g_generic_panic_type;

// Whether the exception being handled is a failed allocation (call inside a catch).
bool out_of_memory() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The failure's message, or null for a payload that is not a text (call inside a catch).
bool payload_text(std::string& out) noexcept {
  try {
    throw;
  } catch (const InternalFailure& failure) {
    out = failure.message();
    return true;
  } catch (const std::exception& exception) {
    out = exception.what();
    return true;
  } catch (const char* text) {
    out = text;
    return true;
  } catch (const std::string& text) {
    out = text;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace detail {

__attribute__((noinline, cold)) PendingPyError caught_panic_error() noexcept {
  // A failed allocation is no internal failure: it stays MemoryError wherever it is caught.
  if (out_of_memory()) {
    PyErr_NoMemory();
    return PendingPyError::fetch();
  }
  std::string message = "internal panic: ";
  std::string text;
  if (payload_text(text)) {
    message += text;
  } else {
    message += kNonTextPanic;
  }
  return PendingPyError(LazyPyError(PyExc::InternalPanicError, std::move(message)));
}

}  // namespace detail

[[noreturn]] void abort_at_ffi_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

PyObject* generic_panic_type() noexcept {
  try {
    return g_generic_panic_type.get_or_fill([] {
      return PyErr_NewExceptionWithDoc(
          "_ov.PanicException",
          "An internal failure that escaped a binding body outside its guarded region.",
          PyExc_BaseException, nullptr);
    });
  } catch (...) {
    return nullptr;
  }
}

__attribute__((noinline, cold)) void raise_generic_panic() noexcept {
  if (out_of_memory()) {
    PyErr_NoMemory();
    return;
  }
  try {
    std::string text;
    if (!payload_text(text)) text = kNonTextPanic;
    PyObject* type = generic_panic_type();
    if (type == nullptr) abort_at_ffi_boundary();
    PyObject* value =
        PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (value == nullptr) abort_at_ffi_boundary();
    PyErr_SetObject(type, value);
    Py_DECREF(value);
  } catch (...) {
    abort_at_ffi_boundary();
  }
}

}  // namespace ov::py
