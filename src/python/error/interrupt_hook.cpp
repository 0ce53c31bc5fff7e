// The interrupt hook: a pending Ctrl-C, seen by long core operations without running Python code.
#include "python/error/interrupt_hook.hpp"

#include <csignal>
#include <utility>

#include "python/error/into_py_err.hpp"

namespace ov::py {

namespace {

// Set when this thread's poll took a SIGINT; the frame of the call it stopped answers it.
constinit thread_local bool t_interrupt_seen = false;

// Runs no Python code: the core may hold locks or read a temporary in place while it polls. Only
// the main thread of the main interpreter sees SIGINT; any other thread is never stopped.
bool sigint_pending() noexcept {
  if (PyGILState_Check() == 0) return false;
  if (PyOS_InterruptOccurred() == 0) return false;
  // Pending again, so a handler still runs should this stop be dropped on the way out.
  PyErr_SetInterruptEx(SIGINT);
  t_interrupt_seen = true;
  return true;
}

constinit InterruptHookSwap g_swap{&set_interrupt_hook};

}  // namespace

PyResult<void> install_interrupt_hook() {
  (void)set_interrupt_hook(&sigint_pending);
  PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
  if (dict == nullptr) return py_fail_fetched();
  PyObject* swap = PyCapsule_New(&g_swap, kInterruptHookSwapKey, nullptr);
  if (swap == nullptr) return py_fail_fetched();
  const int stored = PyDict_SetItemString(dict, kInterruptHookSwapKey, swap);
  Py_DECREF(swap);
  if (stored < 0) return py_fail_fetched();
  return {};
}

bool answer_interrupt(PendingPyError& error) noexcept {
  if (!std::exchange(t_interrupt_seen, false)) return false;
  // Releasing the error may run Python code: nothing is locked or borrowed any more.
  {
    PendingPyError dropped = std::exchange(
        error, PendingPyError(LazyPyError::fixed(PyExc::KeyboardInterrupt, "interrupted")));
  }
  if (PyErr_CheckSignals() == 0) return true;
  error = PendingPyError::fetch();
  return false;
}

PyResult<void> answer_in_place(const Error& stop) {
  PendingPyError error = into_py_err(stop);
  if (answer_interrupt(error)) return {};
  return py_fail(std::move(error));
}

}  // namespace ov::py
