// Slabs that one node-based container carves its nodes from, and `SlabAllocator`, which hands
// them out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace ov {

// The nodes of one container, carved from slabs it owns. The C allocator keeps freed blocks of
// 128 bytes or less in lists that it merges only later, in one pass over all of them, when a
// large block is asked for or given back: after a store of millions of nodes is freed block by
// block, that pass takes as long again as the freeing did (0.35 s for 1.7 million nodes), and
// whoever allocates next pays it. Freeing slabs leaves no such list. Slabs double from one node
// up to 64 KiB, so a small container takes about what a block per node would. A freed node is
// reused by the same container; all go back to the C allocator with the container.
// Under AddressSanitizer every node is a block of its own, so a use after free is reported.
class NodeSlabs {
 public:
  /// Slabs for nodes of `node_size` bytes (at least a pointer's size), held by one reference;
  /// throws `std::bad_alloc`.
  static NodeSlabs* create(size_t node_size);
  size_t node_size() const noexcept { return node_size_; }

  /// A node of `node_size` bytes, aligned as `operator new` aligns; throws `std::bad_alloc`.
  void* take() {
    if (free_ != nullptr) {
      Free* node = free_;
      free_ = node->next;
      return node;
    }
    if (next_ == end_) [[unlikely]]
      return take_new();
    void* node = next_;
    next_ += node_size_;
    return node;
  }
  /// Returns a node that `take` gave.
  void give(void* node) noexcept;

  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  /// Drops one reference; the last frees every slab.
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  /// Largest slab, header included.
  static constexpr size_t kMaxSlabBytes = size_t{64} << 10;

 private:
  struct Free {
    Free* next;
  };
  struct Slab {
    Slab* next;
  };

  explicit NodeSlabs(size_t node_size) noexcept;
  [[gnu::noinline]] void* take_new();
  void destroy() noexcept;

  std::atomic<uint32_t> refs_{1};
  uint32_t node_size_;
  Free* free_ = nullptr;
  char* next_ = nullptr;  // the current slab's first unused node
  char* end_ = nullptr;
  Slab* slabs_ = nullptr;  // the slabs after the first, newest first
  size_t next_nodes_ = 2;  // nodes of the next slab
  // The first slab, of one node, follows in the same block.
};

// An allocator whose single objects are nodes of its container's own `NodeSlabs`; arrays (a
// hash table's buckets) use the heap. The slabs are made at the first node and go with the
// container: a moved container takes them along and the one moved from makes new ones should it
// be used again (a moved allocator is left empty, unlike the standard's, so that no two
// containers share slabs, which have no lock), and a copy makes its own. Meant for node
// containers whose only single-object allocations are their nodes, made through the
// container's own allocator (as libstdc++'s unordered containers make them).
template <class T>
class SlabAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  SlabAllocator() noexcept = default;
  SlabAllocator(const SlabAllocator& other) noexcept : slabs_(other.slabs_) { retain(); }
  SlabAllocator(SlabAllocator&& other) noexcept : slabs_(std::exchange(other.slabs_, nullptr)) {}
  template <class U>
  SlabAllocator(const SlabAllocator<U>& other) noexcept : slabs_(other.slabs_) {
    retain();
  }
  SlabAllocator& operator=(SlabAllocator other) noexcept {
    std::swap(slabs_, other.slabs_);
    return *this;
  }
  ~SlabAllocator() {
    if (slabs_ != nullptr) slabs_->release();
  }

  /// A copy of a container carves its nodes from slabs of its own.
  SlabAllocator select_on_container_copy_construction() const noexcept { return {}; }

  T* allocate(size_t n) {
    if (n != 1 || sizeof(T) < sizeof(void*)) return std::allocator<T>{}.allocate(n);
    if (slabs_ == nullptr) slabs_ = NodeSlabs::create(sizeof(T));
    if (slabs_->node_size() != sizeof(T)) return std::allocator<T>{}.allocate(n);
    return static_cast<T*>(slabs_->take());
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1 && slabs_ != nullptr && slabs_->node_size() == sizeof(T)) {
      slabs_->give(p);
      return;
    }
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const SlabAllocator<U>& other) const noexcept {
    return slabs_ == other.slabs_;
  }

 private:
  template <class U>
  friend class SlabAllocator;

  void retain() const noexcept {
    if (slabs_ != nullptr) slabs_->retain();
  }

  NodeSlabs* slabs_ = nullptr;
};

}  // namespace ov
