// The growing byte buffer.
#include "serializer/byte_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace ov {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

std::span<uint8_t> ByteBuffer::room(size_t n) {
  if (capacity_ - size_ < n) {
    if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    const size_t capacity = std::max({size_ + n, 2 * capacity_, size_t{4096}});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
  }
  return {data_ + size_, capacity_ - size_};
}

void ByteBuffer::shrink_to_fit() noexcept {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    std::free(std::exchange(data_, nullptr));
    capacity_ = 0;
    return;
  }
  // A failed shrink keeps the larger block, which holds the bytes as well.
  if (void* shrunk = std::realloc(data_, size_); shrunk != nullptr) {
    data_ = static_cast<uint8_t*>(shrunk);
    capacity_ = size_;
  }
}

}  // namespace ov
