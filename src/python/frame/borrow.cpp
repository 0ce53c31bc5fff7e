// The errors of refused borrows.
#include "python/frame/borrow.hpp"

namespace ov::py {

// SharedBorrow::take returns this error when the flag's count is -1, meaning an exclusive borrow
// is held.
__attribute__((noinline, cold)) PendingPyError shared_borrow_refused() {
  return LazyPyError::fixed(PyExc::RuntimeError, "Already mutably borrowed");
}

// ExclusiveBorrow::take returns this error when the count is nonzero, whether one exclusive or any
// shared borrow is held.
__attribute__((noinline, cold)) PendingPyError exclusive_borrow_refused() {
  return LazyPyError::fixed(PyExc::RuntimeError, "Already borrowed");
}

}  // namespace ov::py
