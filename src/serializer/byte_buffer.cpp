// The growing byte buffer.
#include "serializer/byte_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ov {
namespace {

#if defined(__linux__)
// Blocks from this size on are mappings; a smaller one is copied when it moves, in well under a
// millisecond.
constexpr size_t kMapFrom = size_t{1} << 20;

// Freeing a piece of written pages takes about half a millisecond; 8 pieces run between polls.
constexpr size_t kReleasePiece = size_t{4} << 20;
constexpr uint64_t kReleaseWeight = 512;

size_t whole_pages(size_t n) {
  static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}
#endif

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    free_block();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { free_block(); }

std::span<uint8_t> ByteBuffer::room(size_t n) {
  if (capacity_ - size_ < n) {
    if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    grow(std::max({size_ + n, 2 * capacity_, size_t{4096}}));
  }
  return {data_ + size_, capacity_ - size_};
}

void ByteBuffer::grow(size_t capacity) {
#if defined(__linux__)
  if (mapped_ || capacity >= kMapFrom) {
    capacity = whole_pages(capacity);
    void* block = mapped_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                          : mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    if (!mapped_) {
      if (size_ != 0) std::memcpy(block, data_, size_);
      std::free(data_);
      mapped_ = true;
    }
    data_ = static_cast<uint8_t*>(block);
    capacity_ = capacity;
    return;
  }
#endif
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
}

void ByteBuffer::shrink_to_fit() noexcept {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    free_block();
    return;
  }
#if defined(__linux__)
  if (mapped_) {
    // The room is pages never written; a failed unmap only leaves them mapped.
    const size_t kept = whole_pages(size_);
    if (kept < capacity_ && munmap(data_ + kept, capacity_ - kept) == 0) capacity_ = kept;
    return;
  }
#endif
  // A failed shrink keeps the larger block, which holds the bytes as well.
  if (void* shrunk = std::realloc(data_, size_); shrunk != nullptr) {
    data_ = static_cast<uint8_t*>(shrunk);
    capacity_ = size_;
  }
}

Status ByteBuffer::release(InterruptPoll& poll) {
#if defined(__linux__)
  while (mapped_ && capacity_ > kReleasePiece) {
    OV_TRY(poll.step(kReleaseWeight));
    const size_t kept = (capacity_ - 1) / kReleasePiece * kReleasePiece;
    // Should the mapping refuse to split, the rest goes at once.
    if (munmap(data_ + kept, capacity_ - kept) != 0) break;
    capacity_ = kept;
    size_ = std::min(size_, kept);
  }
#else
  (void)poll;
#endif
  free_block();
  return {};
}

void ByteBuffer::free_block() noexcept {
#if defined(__linux__)
  if (mapped_) {
    (void)munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
#else
  std::free(data_);
#endif
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

}  // namespace ov
