// Deferred release of Python references dropped by threads not attached to the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ov::py {

/// Releases one reference: at once on an attached thread, otherwise queued until the next
/// entry point runs. Never raises.
void release_object(PyObject* object) noexcept;

/// Releases every queued reference. Runs attached; one relaxed load when the queue is empty.
void drain_release_queue() noexcept;

/// True when the calling thread is attached to the interpreter.
bool thread_attached() noexcept;

// Marks one entry point on the calling thread for its lifetime (count of active entries) and
// applies the queued releases on entry.
class EntryScope {
 public:
  EntryScope() noexcept;
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

  /// Number of entry points active on the calling thread.
  static int depth() noexcept;
};

}  // namespace ov::py
