// A once-only cell for a Python object whose waiters detach from the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace ov::py {

// Empty -> being filled -> complete; a failed fill returns it to empty. The filling thread is
// attached while it fills; every thread that must wait waits detached, so it never holds the
// interpreter lock the filler needs. The stored reference is never released.
class DetachedOnceCell {
 public:
  constexpr DetachedOnceCell() noexcept = default;

  /// The stored object (borrowed) or null; one acquire load.
  PyObject* get() const noexcept {
    return state_.load(std::memory_order_acquire) == kComplete ? value_ : nullptr;
  }

  /// Returns the stored object, filling the cell with `make()` first if needed. `make` runs
  /// attached and returns a new reference, or null for a failure (whatever it signals stays
  /// with the caller). A C++ exception from `make` empties the cell and propagates.
  template <class Make>
  PyObject* get_or_fill(Make&& make) {
    if (PyObject* value = get()) return value;
    PyThreadState* saved = PyEval_SaveThread();
    for (;;) {
      uint8_t state = state_.load(std::memory_order_acquire);
      if (state == kComplete) {
        PyEval_RestoreThread(saved);
        return value_;
      }
      if (state == kEmpty &&
          state_.compare_exchange_strong(state, kFilling, std::memory_order_acquire)) {
        PyEval_RestoreThread(saved);
        return fill(std::forward<Make>(make));
      }
      if (state == kFilling) state_.wait(kFilling, std::memory_order_acquire);
    }
  }

 private:
  static constexpr uint8_t kEmpty = 0, kFilling = 1, kComplete = 2;

  template <class Make>
  PyObject* fill(Make&& make) {
    PyObject* value = nullptr;
    try {
      value = make();
    } catch (...) {
      reset();
      throw;
    }
    if (value == nullptr) {
      reset();
      return nullptr;
    }
    value_ = value;
    state_.store(kComplete, std::memory_order_release);
    state_.notify_all();
    return value;
  }

  void reset() noexcept {
    state_.store(kEmpty, std::memory_order_release);
    state_.notify_all();
  }

  std::atomic<uint8_t> state_{kEmpty};
  PyObject* value_ = nullptr;
};

}  // namespace ov::py
