// The process-wide queue of deferred reference releases and the per-thread entry count.
#include "python/unwind/release_queue.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace ov::py {

namespace {

std::mutex g_queue_lock;
std::vector<PyObject*> g_queue;
std::atomic<bool> g_queue_nonempty{false};
thread_local int t_entry_depth = 0;

}  // namespace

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
    g_queue_nonempty.store(true, std::memory_order_release);
  } catch (...) {
    // Out of memory while queueing: leaking one reference is the only safe choice here.
  }
}

void drain_release_queue() noexcept {
  if (!g_queue_nonempty.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> pending;
  {
    std::lock_guard lock(g_queue_lock);
    pending.swap(g_queue);
    g_queue_nonempty.store(false, std::memory_order_relaxed);
  }
  for (PyObject* object : pending) Py_DECREF(object);
}

EntryScope::EntryScope() noexcept {
  ++t_entry_depth;
  drain_release_queue();
}

EntryScope::~EntryScope() { --t_entry_depth; }

int EntryScope::depth() noexcept { return t_entry_depth; }

}  // namespace ov::py
