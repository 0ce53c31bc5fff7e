// A test hook that asks long operations to stop once they have polled a given number of times.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "base/interrupt.hpp"
#include "base/sanitizer.hpp"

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

/// The poll after `polls` to stop at next. Under AddressSanitizer, where a call runs many times
/// slower and stopping it at each of n polls costs n squared, every poll up to the 32nd, then
/// polls about 6 % apart (the release run stops at every poll).
inline int next_stop(int polls) {
  return kAddressSanitizer && polls >= 32 ? polls + polls / 16 : polls + 1;
}

/// Runs `operation` stopped at its first, second, ... poll until a run goes through; every
/// stopped run fails with `Interrupted`, then `check` runs. Gives the run that went through and
/// the number of polls it asked (under AddressSanitizer, at least that many).
template <class Operation, class Check>
auto stop_at_every_poll(Operation&& operation, Check&& check) {
  for (int polls = 1;; polls = next_stop(polls)) {
    InterruptAfter stop(polls);
    auto result = operation();
    if (result) return std::pair{std::move(result), polls - 1};
    EXPECT_EQ(result.error().kind(), ErrorKind::Interrupted) << result.error().display();
    check();
  }
}

template <class Operation>
auto stop_at_every_poll(Operation&& operation) {
  return stop_at_every_poll(std::forward<Operation>(operation), [] {});
}

}  // namespace ov::testing
