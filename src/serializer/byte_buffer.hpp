// Bytes of a size known only once written (a decompressed payload), in one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

// Grows without copying what it holds, whatever the size: a block from a megabyte on is a mapping
// of its own, which `mremap` moves to a larger place by its page tables. The heap's `realloc`
// does that only for the blocks it chose to map; it copies the others (tens of megabytes once
// its threshold has risen, any size under another allocator) in a pause no poll can break.
// Smaller blocks, and every block where `mremap` is missing, live on the heap. Move-only.
class ByteBuffer {
 public:
  ByteBuffer() noexcept = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const uint8_t> view() const noexcept { return {data_, size_}; }

  /// The free room past the end, at least `n` bytes of it; throws `std::bad_alloc`.
  std::span<uint8_t> room(size_t n);
  /// Counts the first `n` bytes of the room as written.
  void commit(size_t n) noexcept { size_ += n; }
  /// Returns the room to the system: a finished payload holds no more than its bytes.
  void shrink_to_fit() noexcept;
  /// Frees the block a few megabytes at a time from its end, with a step of `poll` before each
  /// piece: the written pages of gigabytes take a tenth of a second or more to give back. Empty
  /// once done; `Interrupted` when it asks to stop, the buffer then holding its first bytes.
  [[nodiscard]] Status release(InterruptPoll& poll);

 private:
  void grow(size_t capacity);
  void free_block() noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;  // a mapping of its own, not a heap block
};

}  // namespace ov
