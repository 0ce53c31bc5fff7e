// The interrupt hook: how long core operations learn that their caller wants them to stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/error.hpp"

namespace ov {

/// Asked by long operations whether to stop; true stops the running operation with
/// `Error::interrupted()`. Runs on the calling thread, must not throw and must be cheap enough
/// to run every `kInterruptPollInterval` steps. It may run while the operation holds locks, so it
/// runs no code of the caller's: the Python layer's only notes a pending Ctrl-C.
using InterruptHook = bool (*)() noexcept;

/// Installs the process-wide hook (null removes it); returns the one it replaces.
InterruptHook set_interrupt_hook(InterruptHook hook) noexcept;

namespace detail {
extern std::atomic<InterruptHook> g_interrupt_hook;
[[gnu::cold, gnu::noinline]] Status run_interrupt_hook(InterruptHook hook);
}  // namespace detail

/// `Error::interrupted()` when the hook asks to stop; one atomic load when no hook is set.
[[nodiscard]] inline Status check_interrupt() {
  const InterruptHook hook = detail::g_interrupt_hook.load(std::memory_order_relaxed);
  if (hook == nullptr) [[likely]]
    return {};
  return detail::run_interrupt_hook(hook);
}

/// Steps between two polls of a loop whose single step is cheap.
inline constexpr uint32_t kInterruptPollInterval = 4096;

// Counts the steps of a loop and asks the hook once every `interval` steps, so the hook's cost
// stays out of the loop's time and a short operation (a product of small expressions, say)
// never pays it.
class InterruptPoll {
 public:
  explicit InterruptPoll(uint32_t interval = kInterruptPollInterval) noexcept
      : interval_(interval), left_(interval) {}

  /// A poll that never asks the hook, for work that may no longer stop once it has begun.
  static InterruptPoll never() noexcept {
    InterruptPoll poll;
    poll.interval_ = poll.left_ = UINT64_MAX;
    return poll;
  }

  /// One step of `weight` units of work.
  [[nodiscard]] Status step(uint64_t weight = 1) {
    if (left_ > weight) [[likely]] {
      left_ -= weight;
      return {};
    }
    left_ = interval_;
    return check_interrupt();
  }

  /// `step` for a loop that keeps its error apart: true when it stops, the error then in `*stop`.
  [[nodiscard]] bool stops(uint64_t weight, Status* stop) {
    if (left_ > weight) [[likely]] {
      left_ -= weight;
      return false;
    }
    return stops_here(stop);
  }

 private:
  [[gnu::noinline]] bool stops_here(Status* stop);

  uint64_t interval_;
  uint64_t left_;
};

}  // namespace ov
