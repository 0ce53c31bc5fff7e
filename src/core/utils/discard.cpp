// Freeing discarded values on detached threads.
#include "core/utils/discard.hpp"

#include "core/utils/detached_thread.hpp"

namespace ov::detail {

namespace {

void* destroy(void* box) {
  delete static_cast<Discarded*>(box);
  return nullptr;
}

}  // namespace

void discard_box(std::unique_ptr<Discarded> box) noexcept {
  if (start_detached_thread(&destroy, box.get())) (void)box.release();  // else freed here
}

}  // namespace ov::detail
