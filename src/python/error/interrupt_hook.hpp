// Ctrl-C during core calls. The core's poll only notes a pending SIGINT and stops the operation
// (leaving its inputs unchanged); the call frame answers it once nothing is locked or borrowed.
// A loop that runs Python code at every step anyway (drawing from an iterator) answers it in
// place and goes on.
#pragma once

#include "base/interrupt.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

/// Installs the hook that lets the core's long operations stop for a pending Ctrl-C. The hook
/// runs no Python code: it takes the SIGINT flag (`PyOS_InterruptOccurred`), sets it again so
/// the interpreter still sees the signal, and notes it for this thread's call frame. The means
/// to swap the hook (`InterruptHookSwap`) is left in the interpreter's dict, for the test module,
/// whose core has a hook of its own.
PyResult<void> install_interrupt_hook();

/// What the interpreter's dict holds under `kInterruptHookSwapKey`, in a capsule of that name.
struct InterruptHookSwap {
  InterruptHook (*set)(InterruptHook hook) noexcept;
};
inline constexpr char kInterruptHookSwapKey[] = "orvela._ov.interrupt_hook_swap";

/// The answer to a failed call or step: when the hook stopped it for a SIGINT, drops `error` and
/// runs the pending signal handlers (and whatever else the interpreter has pending). True when
/// they returned without raising: the call goes on as if no signal had come (the frame runs it
/// again from the start; a phase that keeps what it read runs again, a drawing loop goes on).
/// Otherwise `error` is what to raise: the handler's exception, or the call's own error. Must run
/// with no core lock held, no object borrowed and no temporary read in place; attached.
[[gnu::cold, gnu::noinline]] bool answer_interrupt(PendingPyError& error) noexcept;

/// `answer_interrupt` for the stop of a poll stepped in place: empty when the handlers returned,
/// else the failure to end the loop with.
[[gnu::cold, gnu::noinline]] PyResult<void> answer_in_place(const Error& stop);

/// The poll of a loop that draws items from a Python iterator. The drawing runs Python code
/// anyway, so a Ctrl-C is answered where it is seen: the loop goes on when the handlers return,
/// and never has to draw again what it drew. Stepped with no core lock held and no temporary
/// read in place.
class AnsweringPoll {
 public:
  [[nodiscard]] PyResult<void> step() {
    Status go_on = poll_.step();
    if (go_on) [[likely]]
      return {};
    return answer_in_place(go_on.error());
  }

 private:
  InterruptPoll poll_;
};

}  // namespace ov::py
