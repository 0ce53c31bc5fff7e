// The panic bridge: the frame's guarded region (`guarded`, frame/bind.hpp) turns an internal
// failure inside a binding body into `PyInternalPanicError`; an entry without one (module
// initialisation) turns it into the generic panic exception; release functions abort.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.hpp"
#include "python/error/into_py_err.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

/// The text that stands for the message of a failure whose payload is not a text.
inline constexpr std::string_view kNonTextPanic = "rust panic occurred";

namespace detail {

/// The lazy `PyInternalPanicError` of the exception being handled, MemoryError for a failed
/// allocation (call inside a catch).
PendingPyError caught_panic_error() noexcept;

}  // namespace detail

/// Raises the generic panic exception (derived directly from BaseException) for the exception
/// being handled, MemoryError for a failed allocation; aborts with "uncaught panic at ffi
/// boundary" if even that fails. Call inside a catch.
void raise_generic_panic() noexcept;

/// The generic panic exception type (borrowed), created on first use; null with an error set
/// when it cannot be created.
PyObject* generic_panic_type() noexcept;

/// Ends the process with "uncaught panic at ffi boundary".
[[noreturn]] void abort_at_ffi_boundary() noexcept;

/// Runs `fn` where no frame can catch a failure (a release function, a capsule destructor):
/// a failure ends the process.
template <class Fn>
void run_or_abort(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    abort_at_ffi_boundary();
  }
}

}  // namespace ov::py
