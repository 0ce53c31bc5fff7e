// Memory for large arrays read at random: 2 MiB pages where the system gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace ov {

/// Arrays from this size on are placed on large pages.
inline constexpr size_t kLargePage = size_t{2} << 20;

/// `bytes` of memory aligned to `kLargePage`, asked to be backed by large pages (a hint the
/// system may ignore); throws `std::bad_alloc` when none is left.
[[nodiscard]] void* allocate_on_large_pages(size_t bytes);
void free_on_large_pages(void* p) noexcept;

// An allocator for the hash tables and index arrays of millions of entries that lookups probe at
// random. With 4 KiB pages nearly every probe of an array of tens of megabytes misses the
// address cache as well as the data cache, and the page walk costs as much again: such a table
// grew slower per entry as it grew. An array below `kLargePage` takes the usual memory.
template <class T>
class LargePageAllocator {
 public:
  using value_type = T;

  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocate_on_large_pages(bytes));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargePage) {
      ::operator delete(p);
    } else {
      free_on_large_pages(p);
    }
  }

  template <class U>
  friend bool operator==(const LargePageAllocator&, const LargePageAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace ov
