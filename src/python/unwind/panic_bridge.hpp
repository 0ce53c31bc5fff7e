// The panic bridge: `PanicHookScope` turns an internal failure inside a binding body into
// `PyInternalPanicError`; entry points turn one that escapes elsewhere into the generic panic
// exception; release functions abort.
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

template <class T>
struct ScopeResult {
  using type = PyResult<T>;
};
template <class T>
struct ScopeResult<std::expected<T, Error>> {
  using type = PyResult<T>;
};
template <class T>
struct ScopeResult<std::expected<T, PendingPyError>> {
  using type = PyResult<T>;
};

/// The lazy `PyInternalPanicError` of the exception being handled, MemoryError for a failed
/// allocation (call inside a catch).
PendingPyError caught_panic_error() noexcept;

}  // namespace detail

// The guarded region of a binding body. Every lock, handle and text taken inside is released
// while a failure propagates; the failure is caught at the boundary. Keeps no shared state.
struct PanicHookScope {
  /// Runs `work`, which returns a value, a core `Result`/`Status` (errors converted here, still
  /// inside the scope) or a `PyResult`. An internal failure becomes the lazy
  /// `PyInternalPanicError` "internal panic: {message}".
  template <class Work>
  static auto run(Work&& work) noexcept ->
      typename detail::ScopeResult<std::invoke_result_t<Work>>::type {
    using R = std::invoke_result_t<Work>;
    using Out = typename detail::ScopeResult<R>::type;
    try {
      if constexpr (std::is_same_v<R, Out>) {
        return std::forward<Work>(work)();
      } else if constexpr (std::is_same_v<R, std::expected<typename Out::value_type, Error>>) {
        R result = std::forward<Work>(work)();
        if (!result) [[unlikely]] return std::unexpected(into_py_err(result.error()));
        if constexpr (std::is_void_v<typename Out::value_type>) {
          return Out();
        } else {
          return Out(std::move(result).value());
        }
      } else if constexpr (std::is_void_v<R>) {
        std::forward<Work>(work)();
        return Out();
      } else {
        return Out(std::forward<Work>(work)());
      }
    } catch (...) {
      return std::unexpected(detail::caught_panic_error());
    }
  }
};

/// Raises the generic panic exception (derived directly from BaseException) for the exception
/// being handled, MemoryError for a failed allocation; aborts with "uncaught panic at ffi boundary" if even that fails. Call inside
/// a catch.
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
