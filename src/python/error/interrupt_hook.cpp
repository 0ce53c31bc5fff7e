// The interrupt hook: the interpreter's signal check, polled by long core operations.
#include "python/error/interrupt_hook.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "base/interrupt.hpp"

namespace ov::py {

namespace {

// Runs the pending Python signal handlers; an exception they raise stops the operation and
// stays set. Nothing else runs here: the core may hold locks of its values while it polls, so
// the hook itself must take none. Only a thread attached to the interpreter may check (and
// only the main thread has handlers to run).
bool signal_raised() noexcept {
  if (PyGILState_Check() == 0) return false;
  return PyErr_CheckSignals() == -1;
}

}  // namespace

void install_interrupt_hook() noexcept { (void)set_interrupt_hook(&signal_raised); }

}  // namespace ov::py
