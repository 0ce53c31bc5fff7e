// The atomic borrow count of every instance, and the guards that hold a borrow for one call.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "python/error/py_error.hpp"

namespace ov::py {

// 0 free, n > 0 shared borrows, -1 one exclusive borrow. Borrows never wait.
class BorrowFlag {
 public:
  constexpr BorrowFlag() noexcept = default;

  bool try_shared() noexcept {
    intptr_t n = count_.load(std::memory_order_relaxed);
    do {
      if (n < 0) return false;
    } while (!count_.compare_exchange_weak(n, n + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed));
    return true;
  }
  void release_shared() noexcept { count_.fetch_sub(1, std::memory_order_release); }
  bool try_exclusive() noexcept {
    intptr_t expected = 0;
    return count_.compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void release_exclusive() noexcept { count_.store(0, std::memory_order_release); }
  intptr_t count() const noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<intptr_t> count_{0};
};

PendingPyError shared_borrow_refused();
PendingPyError exclusive_borrow_refused();

// A shared borrow held until destruction.
class [[nodiscard]] SharedBorrow {
 public:
  /// RuntimeError "Already mutably borrowed" when the object is held exclusively.
  static PyResult<SharedBorrow> take(BorrowFlag& flag) {
    if (!flag.try_shared()) [[unlikely]]
      return py_fail(shared_borrow_refused());
    return SharedBorrow(&flag);
  }
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (flag_ != nullptr) flag_->release_shared();
  }

 private:
  explicit SharedBorrow(BorrowFlag* flag) noexcept : flag_(flag) {}
  BorrowFlag* flag_;
};

// An exclusive borrow held until destruction.
class [[nodiscard]] ExclusiveBorrow {
 public:
  /// RuntimeError "Already borrowed" when any borrow is held.
  static PyResult<ExclusiveBorrow> take(BorrowFlag& flag) {
    if (!flag.try_exclusive()) [[unlikely]]
      return py_fail(exclusive_borrow_refused());
    return ExclusiveBorrow(&flag);
  }
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->release_exclusive();
  }

 private:
  explicit ExclusiveBorrow(BorrowFlag* flag) noexcept : flag_(flag) {}
  BorrowFlag* flag_;
};

}  // namespace ov::py
