// Attaching the calling thread to the interpreter for a scope (callbacks from core code).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "base/panic.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

// Attaches for its lifetime; a thread already attached only counts one more level. Applies
// the releases queued by unattached threads. An interpreter being finalized refuses the attach,
// which is an internal failure.
class AttachInterpreter {
 public:
  AttachInterpreter() {
    if (!Py_IsInitialized() || Py_IsFinalizing()) panic("the interpreter is being finalized");
    state_ = PyGILState_Ensure();
    drain_release_queue();
  }
  ~AttachInterpreter() { PyGILState_Release(state_); }
  AttachInterpreter(const AttachInterpreter&) = delete;
  AttachInterpreter& operator=(const AttachInterpreter&) = delete;

 private:
  PyGILState_STATE state_;
};

}  // namespace ov::py
