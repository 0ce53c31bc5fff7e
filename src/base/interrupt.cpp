// The process-wide interrupt hook.
#include "base/interrupt.hpp"

namespace ov {

namespace detail {

std::atomic<InterruptHook> g_interrupt_hook{nullptr};

// Kept out of line and cold, so the inlined check_interrupt holds only its load and branch.
Status run_interrupt_hook(InterruptHook hook) {
  if (hook()) return fail(Error::interrupted());
  return {};
}

}  // namespace detail

InterruptHook set_interrupt_hook(InterruptHook hook) noexcept {
  return detail::g_interrupt_hook.exchange(hook, std::memory_order_acq_rel);
}

bool InterruptPoll::stops_here(Status* stop) {
  // Refilled before asking, so the next poll comes a full interval later whatever the hook
  // answers.
  left_ = interval_;
  *stop = check_interrupt();
  return !*stop;
}

}  // namespace ov
