// Detached helper threads that take no signals.
#pragma once

namespace ov {

/// Starts `run(arg)` on a detached thread with every signal blocked, so that a signal sent to
/// the process reaches a thread that waits for it (a read that Ctrl-C interrupts) and never the
/// helper. False, and nothing started, when the system gives no thread.
[[nodiscard]] bool start_detached_thread(void* (*run)(void*), void* arg) noexcept;

}  // namespace ov
