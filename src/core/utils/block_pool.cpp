// The per-thread block lists behind `pool_take` and `pool_give`.
#include "core/utils/block_pool.hpp"

#include <array>
#include <new>

#include "base/sanitizer.hpp"

namespace ov {
namespace {

// Sizes are kept in classes of 16 bytes, each of the largest size (16 k + 8) that the C
// allocator serves from the same chunk as the smallest, so that a pooled block takes no more
// memory than a plain allocation of its object would.
constexpr size_t kGrain = 16;
constexpr size_t class_of(size_t size) noexcept { return (size + 7) / kGrain; }
constexpr size_t kClasses = class_of(kPoolMaxSize) + 1;
constexpr size_t size_of_class(size_t c) noexcept { return c * kGrain + 8; }
size_t class_size(size_t size) noexcept { return size_of_class(class_of(size)); }

struct Node {
  Node* next;
};

struct List {
  Node* head;
  size_t count;
};

// Trivially destructible, so the hot paths reach it without a per-thread initialisation
// check, and it stays readable after the thread's other objects are released.
struct Lists {
  std::array<List, kClasses> lists;
  bool armed;   // the release at the thread's exit is registered
  bool closed;  // the lists were freed at the thread's exit: later blocks are freed at once
};

thread_local constinit Lists t_lists{};

void free_lists() noexcept {
  Lists& all = t_lists;
  all.closed = true;
  for (size_t c = 0; c < kClasses; ++c) {
    List& list = all.lists[c];
    while (Node* node = list.head) {
      list.head = node->next;
      ::operator delete(node);
    }
    list.count = 0;
  }
}

struct Release {
  void arm() noexcept {}
  ~Release() { free_lists(); }
};

thread_local Release t_release;

}  // namespace

void* pool_take(size_t size) {
  if constexpr (kAddressSanitizer) return ::operator new(size);
  Lists& all = t_lists;
  List& list = all.lists[class_of(size)];
  if (Node* node = list.head) {
    list.head = node->next;
    --list.count;
    return node;
  }
  // The first block a thread takes registers the release of its lists at the thread's exit.
  if (!all.armed && !all.closed) {
    t_release.arm();
    all.armed = true;
  }
  return ::operator new(class_size(size));
}

void pool_give(void* block, size_t size) noexcept {
  if constexpr (kAddressSanitizer) {
    ::operator delete(block);
    return;
  }
  Lists& all = t_lists;
  List& list = all.lists[class_of(size)];
  if (!all.armed || all.closed || list.count >= kPoolLimit) {
    ::operator delete(block);
    return;
  }
  list.head = ::new (block) Node{list.head};
  ++list.count;
}

size_t pool_kept(size_t size) noexcept { return t_lists.lists[class_of(size)].count; }

}  // namespace ov
