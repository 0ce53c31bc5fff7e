// A test hook that asks long operations to stop once they have polled a given number of times.
#pragma once

#include "base/interrupt.hpp"

namespace ov::testing {

class InterruptAfter {
 public:
  /// Stops at the `polls`-th poll (1: the first).
  explicit InterruptAfter(int polls) {
    polls_left() = polls;
    previous_ = set_interrupt_hook(&hook);
  }
  ~InterruptAfter() { set_interrupt_hook(previous_); }
  InterruptAfter(const InterruptAfter&) = delete;
  InterruptAfter& operator=(const InterruptAfter&) = delete;

  /// How many polls were left when the scope ends (0 or less: it stopped something).
  static int left() { return polls_left(); }

 private:
  static int& polls_left() {
    static int n = 0;
    return n;
  }
  static bool hook() noexcept { return --polls_left() <= 0; }
  InterruptHook previous_;
};

}  // namespace ov::testing
