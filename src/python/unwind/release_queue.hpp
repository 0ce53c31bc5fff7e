// Deferred release of Python references dropped by threads not attached to the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>

namespace ov::py {

namespace detail {
extern std::atomic<bool> g_release_queue_nonempty;
[[gnu::cold, gnu::noinline]] void drain_release_queue_now() noexcept;
}  // namespace detail

/// Releases one reference: at once on an attached thread, otherwise queued until the next
/// entry point runs. Never raises.
void release_object(PyObject* object) noexcept;

/// Releases every queued reference. Runs attached; one load when the queue is empty.
inline void drain_release_queue() noexcept {
  if (detail::g_release_queue_nonempty.load(std::memory_order_acquire)) [[unlikely]]
    detail::drain_release_queue_now();
}

/// True when the calling thread is attached to the interpreter.
bool thread_attached() noexcept;

// Opens an entry point: applies the queued releases first.
class EntryScope {
 public:
  EntryScope() noexcept { drain_release_queue(); }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
};

}  // namespace ov::py
