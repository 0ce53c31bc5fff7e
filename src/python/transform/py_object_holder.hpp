// `PyObjectHolder`: one strong reference to a Python object kept by core values (pass
// context results, adapters, artifacts, conditions), which may be dropped on any thread.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "python/frame/py_ref.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

// Released through the deferred release queue, so a holder may die on a thread that is not
// attached to the interpreter (the reference then goes at the next attachment).
class PyObjectHolder {
 public:
  explicit PyObjectHolder(PyRef object) noexcept : object_(object.release()) {}
  PyObjectHolder(PyObjectHolder&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)) {}
  PyObjectHolder& operator=(PyObjectHolder&&) = delete;
  PyObjectHolder(const PyObjectHolder&) = delete;
  PyObjectHolder& operator=(const PyObjectHolder&) = delete;
  ~PyObjectHolder() {
    if (object_ != nullptr) release_object(object_);
  }

  /// The object (borrowed).
  PyObject* get() const noexcept { return object_; }
  /// A new reference; attached.
  PyRef ref() const noexcept { return PyRef::borrow(object_); }

 private:
  PyObject* object_;
};

}  // namespace ov::py
