// The bounds of each thread's stack, read once per thread, and the error of a refused call.
#include "python/frame/stack_guard.hpp"

#if defined(__linux__)
#include <pthread.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace ov::py {

namespace {

// Kept below the floor: this much, and at most half of a small thread's stack. A level of
// recursion through an entry point and a Python function takes about 2 KiB, and the deepest
// native work of an entry (a pass manager running pipelines nested a hundred deep) about
// 200 KiB; AddressSanitizer's redzones make that 32 KiB and nearly 1 MiB. Under the sanitizer
// one call's own frames can take 30 KiB (a solution constructor of a dozen parameters), and
// making the error below them more: at least that much is kept however small the stack, even
// when nothing is left to run calls in (every call on a 32 KiB thread is refused there).
#if OV_ADDRESS_SANITIZER
constexpr uintptr_t kStackReserve = uintptr_t{2} << 20;
constexpr uintptr_t kSmallStackReserve = uintptr_t{48} << 10;
#else
constexpr uintptr_t kStackReserve = uintptr_t{1} << 20;
constexpr uintptr_t kSmallStackReserve = 0;
#endif

// The calling thread's stack: calls are refused at addresses from `lowest` up to `floor`.
// An address below `lowest` is on a stack of some other kind (a coroutine library's), whose
// bounds are unknown: it is let through, as when the bounds cannot be read (all zero).
struct ThreadStack {
  uintptr_t lowest = 0;
  uintptr_t floor = 0;
  bool read = false;
};

constinit thread_local ThreadStack t_stack;

void read_bounds(ThreadStack& stack) noexcept {
  stack.read = true;
#if defined(__linux__)
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* lowest = nullptr;
  size_t size = 0;
  const bool read = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
  pthread_attr_destroy(&attributes);
  if (!read) return;
  // Stacks grow down on every platform built for.
  stack.lowest = reinterpret_cast<uintptr_t>(lowest);
  stack.floor =
      stack.lowest + std::min(kStackReserve, std::max<uintptr_t>(size / 2, kSmallStackReserve));
  if (gettid() == getpid()) {
    detail::g_main_stack.floor.store(stack.floor, std::memory_order_relaxed);
    detail::g_main_stack.span.store(stack.lowest + size - stack.floor, std::memory_order_relaxed);
  }
#endif
}

}  // namespace

constinit detail::MainStack detail::g_main_stack;

bool detail::stack_left_here(uintptr_t here) noexcept {
  ThreadStack& stack = t_stack;
  if (!stack.read) [[unlikely]]
    read_bounds(stack);
  return here >= stack.floor || here < stack.lowest;
}

PendingPyError stack_exhausted_error() noexcept {
  PyErr_SetString(PyExc_RecursionError,
                  "maximum recursion depth exceeded while calling a Python object");
  return PendingPyError::fetch();
}

}  // namespace ov::py
