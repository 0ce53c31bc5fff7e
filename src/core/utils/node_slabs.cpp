// The slabs behind `SlabAllocator`.
#include "core/utils/node_slabs.hpp"

#include <algorithm>
#include <new>

#include "base/sanitizer.hpp"

namespace ov {
namespace {

// Rounding headers to this makes the first node after each header aligned as `take` promises.
constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t round_up(size_t n) noexcept { return (n + kAlign - 1) / kAlign * kAlign; }

}  // namespace

NodeSlabs::NodeSlabs(size_t node_size) noexcept : node_size_(static_cast<uint32_t>(node_size)) {}

NodeSlabs* NodeSlabs::create(size_t node_size) {
  const size_t header = round_up(sizeof(NodeSlabs));
  // Under AddressSanitizer there is no inline slab: next_ == end_, so the first `take` goes to
  // `take_new`, which then allocates one block per node.
  const size_t first = kAddressSanitizer ? 0 : node_size;
  char* block = static_cast<char*>(::operator new(header + first));
  auto* slabs = ::new (block) NodeSlabs(node_size);
  slabs->next_ = block + header;
  slabs->end_ = slabs->next_ + first;
  return slabs;
}

void* NodeSlabs::take_new() {
  if constexpr (kAddressSanitizer) return ::operator new(node_size_);
  const size_t header = round_up(sizeof(Slab));
  char* block = static_cast<char*>(::operator new(header + next_nodes_ * node_size_));
  slabs_ = ::new (block) Slab{slabs_};
  next_ = block + header;
  end_ = next_ + next_nodes_ * node_size_;
  // Slabs hold 2, 4, 8 … nodes up to the 64 KiB cap: a 48-byte node with a 16-byte header caps at
  // (65536 − 16) / 48 = 1365. The max keeps at least one node when a node exceeds the cap.
  next_nodes_ =
      std::max<size_t>(1, std::min(2 * next_nodes_, (kMaxSlabBytes - header) / node_size_));
  void* node = next_;
  next_ += node_size_;
  return node;
}

void NodeSlabs::give(void* node) noexcept {
  if constexpr (kAddressSanitizer) {
    ::operator delete(node);
    return;
  }
  // The freed node's own bytes become the free-list link, which is why nodes are at least a
  // pointer wide; `take` reuses them last-freed first.
  free_ = ::new (node) Free{free_};
}

void NodeSlabs::destroy() noexcept {
  // Only the slabs after the first are on this list; the first one shares this object's block and
  // goes with it below.
  while (Slab* slab = slabs_) {
    slabs_ = slab->next;
    ::operator delete(slab);
  }
  this->~NodeSlabs();
  ::operator delete(static_cast<void*>(this));
}

}  // namespace ov
