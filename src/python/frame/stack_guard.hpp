// The C stack left to the calling thread: entry points and calls into Python code refuse to go
// deeper, with RecursionError, once it is nearly used up.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>

#include "base/sanitizer.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

namespace detail {
// The stack of the process's first thread from its floor up, so that this thread, the one most
// calls run on, is checked without a thread-local lookup: one subtraction and one compare. That
// stack lasts as long as the process, so no other thread's stack can lie in it. Empty (every
// address outside) until that thread first checks.
struct MainStack {
  std::atomic<uintptr_t> floor{0};
  std::atomic<uintptr_t> span{0};
};
[[gnu::visibility("hidden")]] extern constinit MainStack g_main_stack;
// The check of any address outside that range, against the calling thread's own bounds.
[[gnu::noinline]] bool stack_left_here(uintptr_t here) noexcept;
}  // namespace detail

/// False when the calling thread's stack is too nearly used up for one more level of calls into
/// the extension or out of it to Python code. What is kept below the mark covers the deepest
/// native work of a call, the interpreter's frames up to the next check and the error path. The
/// interpreter's own count of C levels cannot stand in for this: it ignores the recursion limit
/// and how much stack the extension's frames take.
[[gnu::always_inline]] inline bool stack_left() noexcept {
#if OV_ADDRESS_SANITIZER
  // A local may live on AddressSanitizer's separate stack of frames; the frame's own address
  // is always on the thread's.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#else
  char probe;  // its address is the depth reached; unlike the frame's, it needs no frame pointer
  const auto here = reinterpret_cast<uintptr_t>(&probe);
#endif
  const uintptr_t floor = detail::g_main_stack.floor.load(std::memory_order_relaxed);
  if (here - floor < detail::g_main_stack.span.load(std::memory_order_relaxed)) [[likely]]
    return true;
  return detail::stack_left_here(here);
}

/// RecursionError "maximum recursion depth exceeded while calling a Python object", as the
/// interpreter raises it when its own count runs out; attached.
[[gnu::cold, gnu::noinline]] PendingPyError stack_exhausted_error() noexcept;

}  // namespace ov::py
