// Ctrl-C during core calls. The core's poll only notes a pending SIGINT and stops the operation
// (leaving its inputs unchanged); the call frame answers it once nothing is locked or borrowed.
#pragma once

#include "python/error/py_error.hpp"

namespace ov::py {

/// Installs the hook that lets the core's long operations stop for a pending Ctrl-C. The hook
/// runs no Python code: it takes the SIGINT flag (`PyOS_InterruptOccurred`), sets it again so
/// the interpreter still sees the signal, and notes it for this thread's call frame.
void install_interrupt_hook() noexcept;

/// The call frame's answer to a failed call: when the hook stopped the call for a SIGINT, drops
/// `error` and runs the pending signal handlers (and whatever else the interpreter has pending).
/// True when they returned without raising: the call runs again from the start, as if no signal
/// had come. Otherwise `error` is what to raise: the handler's exception, or the call's own error.
/// Must run with no core lock held and no object borrowed; attached.
[[gnu::cold, gnu::noinline]] bool answer_interrupt(PendingPyError& error) noexcept;

}  // namespace ov::py
