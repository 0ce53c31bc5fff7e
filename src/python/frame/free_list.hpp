// `FreeList`: a bounded stack of released instance blocks of one class, so that a loop making and
// dropping a temporary per item allocates no object in steady state.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>

namespace ov::py {

// Blocks hold no payload and no live header: `pop` gives one a fresh header. Guarded by the
// interpreter lock; the free-threaded build keeps no list (every call misses), as an object
// block there belongs to the allocating thread's heap.
template <size_t kCapacity>
class FreeList {
 public:
  /// A released block as a new instance of `type` (one reference, the type referenced), or null
  /// when none is kept; the payload is left for the caller to construct.
  PyObject* pop(PyTypeObject* type) noexcept {
#ifdef Py_GIL_DISABLED
    (void)type;
    return nullptr;
#else
    if (count_ == 0) return nullptr;
    return PyObject_Init(blocks_[--count_], type);
#endif
  }

  /// Keeps the block of an instance whose payload is destroyed and whose type reference is
  /// dropped; false (the caller frees it) when the list is full.
  bool push(PyObject* block) noexcept {
#ifdef Py_GIL_DISABLED
    (void)block;
    return false;
#else
    if (count_ == kCapacity) return false;
    blocks_[count_++] = block;
    return true;
#endif
  }

 private:
  std::array<PyObject*, kCapacity> blocks_{};
  size_t count_ = 0;
};

}  // namespace ov::py
