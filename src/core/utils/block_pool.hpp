// Per-thread lists of freed small blocks, and `PoolAllocator`, which takes single objects from
// them.
#pragma once

#include <cstddef>
#include <memory>

namespace ov {

// Each thread keeps up to `kPoolLimit` freed blocks of each size up to `kPoolMaxSize` bytes
// for reuse: a loop that makes and drops objects by the thousand (the temporaries of one
// quicksum batch: 4096 items, up to two each) reuses their blocks instead of a malloc and a
// free each. A block given on another thread than the one that took it joins that thread's
// list. The lists hold no live object, so a live one costs what a plain allocation costs.
// Under AddressSanitizer nothing is kept: every block goes to the allocator and back, so a
// read of a freed block is reported.
inline constexpr size_t kPoolMaxSize = 512;
inline constexpr size_t kPoolLimit = 8192;

/// A block of `size` bytes (at most `kPoolMaxSize`, aligned as `operator new` aligns);
/// throws `std::bad_alloc`.
void* pool_take(size_t size);
/// Returns a block of `size` bytes that `pool_take` gave, on any thread.
void pool_give(void* block, size_t size) noexcept;
/// Blocks of `size` bytes kept by the calling thread.
size_t pool_kept(size_t size) noexcept;

// An allocator whose single-object allocations come from the pool; arrays use the heap.
// Stateless: any two compare equal.
template <class T>
struct PoolAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>& /*other*/) noexcept {}

  T* allocate(size_t n) {
    if (n == 1 && sizeof(T) <= kPoolMaxSize) return static_cast<T*>(pool_take(sizeof(T)));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1 && sizeof(T) <= kPoolMaxSize) {
      pool_give(p, sizeof(T));
      return;
    }
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const PoolAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace ov
