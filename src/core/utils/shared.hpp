// Shared handle: an atomically counted pointer to a reader-writer lock around a value.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/utils/block_pool.hpp"

namespace ov {

template <class T>
class Shared;

// Shared (read) access for the guard's lifetime.
template <class T>
class ReadGuard {
 public:
  const T& operator*() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_; }

 private:
  friend class Shared<T>;
  ReadGuard(std::shared_mutex& lock, const T& value) : lock_(lock), value_(&value) {}
  std::shared_lock<std::shared_mutex> lock_;
  const T* value_;
};

// Exclusive (write) access for the guard's lifetime.
template <class T>
class WriteGuard {
 public:
  T& operator*() const noexcept { return *value_; }
  T* operator->() const noexcept { return value_; }

 private:
  friend class Shared<T>;
  WriteGuard(std::shared_mutex& lock, T& value) : lock_(lock), value_(&value) {}
  std::unique_lock<std::shared_mutex> lock_;
  T* value_;
};

// Copies share the value. The lock is not reentrant: a thread holding a guard must not take
// another guard of the same handle.
template <class T>
class Shared {
 public:
  template <class... Args>
  static Shared make(Args&&... args) {
    return Shared(std::make_shared<Cell>(std::forward<Args>(args)...));
  }
  /// `make` with the cell's block taken from, and given back to, the per-thread block pool:
  /// for values made and dropped by the thousand.
  template <class... Args>
  static Shared make_pooled(Args&&... args) {
    return Shared(std::allocate_shared<Cell>(PoolAllocator<Cell>{}, std::forward<Args>(args)...));
  }

  [[nodiscard]] ReadGuard<T> read() const { return ReadGuard<T>(cell_->lock, cell_->value); }
  [[nodiscard]] WriteGuard<T> write() const { return WriteGuard<T>(cell_->lock, cell_->value); }

  /// The value without taking its lock, when this is the only handle to it (null otherwise): no
  /// one else can reach the value, so no one can hold its lock. The caller must know that no
  /// other thread can copy this handle meanwhile.
  T* sole_value() const noexcept { return cell_.use_count() == 1 ? &cell_->value : nullptr; }

  /// The value without its lock, for members made to be read so (atomics) and nothing else.
  const T& unguarded() const noexcept { return cell_->value; }

  /// True when both handles reach the same value.
  bool same(const Shared& other) const noexcept { return cell_ == other.cell_; }
  /// Address of the shared cell; a stable identity for ordering two handles.
  const void* identity() const noexcept { return cell_.get(); }
  long use_count() const noexcept { return cell_.use_count(); }

 private:
  struct Cell {
    template <class... Args>
    explicit Cell(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::shared_mutex lock;
    T value;
  };
  explicit Shared(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
  std::shared_ptr<Cell> cell_;
};

}  // namespace ov
