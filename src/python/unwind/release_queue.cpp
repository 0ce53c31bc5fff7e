// The process-wide queue of deferred reference releases.
#include "python/unwind/release_queue.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace ov::py {

namespace {

std::mutex g_queue_lock;
std::vector<PyObject*> g_queue;

}  // namespace

std::atomic<bool> detail::g_release_queue_nonempty{false};

bool thread_attached() noexcept { return Py_IsInitialized() && PyGILState_Check() != 0; }

void release_object(PyObject* object) noexcept {
  if (object == nullptr) return;
  if (thread_attached()) {
    Py_DECREF(object);
    return;
  }
  try {
    std::lock_guard lock(g_queue_lock);
    g_queue.push_back(object);
    detail::g_release_queue_nonempty.store(true, std::memory_order_release);
  } catch (...) {
    // Out of memory while queueing: leaking one reference is the only safe choice here.
  }
}

void detail::drain_release_queue_now() noexcept {
  std::vector<PyObject*> pending;
  {
    std::lock_guard lock(g_queue_lock);
    pending.swap(g_queue);
    g_release_queue_nonempty.store(false, std::memory_order_relaxed);
  }
  for (PyObject* object : pending) Py_DECREF(object);
}

}  // namespace ov::py
