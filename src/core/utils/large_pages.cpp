// Aligned memory with the large-page hint.
#include "core/utils/large_pages.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ov {

void* allocate_on_large_pages(size_t bytes) {
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__)
  // Before the first touch, so that the pages are made large; a refusal only costs speed.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void free_on_large_pages(void* p) noexcept { std::free(p); }

}  // namespace ov
