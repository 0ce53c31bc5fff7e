// Bytes of a size known only once written (a decompressed payload), in one block of the C heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ov {

// Grows by `realloc`, at least doubling: glibc serves a large block by moving its pages to the
// new place instead of copying them, so a payload of gigabytes grows without the copies (and
// the pauses no poll can break) of a vector that doubles. Move-only.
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
  /// Returns the room to the heap: a finished payload holds no more than its bytes.
  void shrink_to_fit() noexcept;

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace ov
