// Tests of values discarded in the background and of the helper threads that free them.
#include "core/utils/discard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/utils/detached_thread.hpp"

namespace ov {
namespace {

// Records on which thread its last live copy is destroyed.
struct Probe {
  std::atomic<int>* destroyed;
  std::atomic<bool>* elsewhere;
  std::vector<int> payload = std::vector<int>(1000, 7);

  Probe(std::atomic<int>& d, std::atomic<bool>& e) : destroyed(&d), elsewhere(&e) {}
  Probe(Probe&& other) noexcept
      : destroyed(std::exchange(other.destroyed, nullptr)),
        elsewhere(other.elsewhere),
        payload(std::move(other.payload)) {}
  ~Probe() {
    if (destroyed == nullptr) return;
    *elsewhere = std::this_thread::get_id() != main_thread();
    ++*destroyed;
  }
  static std::thread::id main_thread() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
  }
};

void wait_for(const std::atomic<int>& count, int value) {
  for (int i = 0; i < 5000 && count < value; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(DiscardTest, ValuesAreFreedOnAnotherThread) {
  (void)Probe::main_thread();
  std::atomic<int> destroyed{0};
  std::atomic<bool> elsewhere{false};
  discard_in_background(Probe(destroyed, elsewhere));
  wait_for(destroyed, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(elsewhere);
}

TEST(DiscardTest, OnFailureUnlessKept) {
  (void)Probe::main_thread();
  std::atomic<int> destroyed{0};
  std::atomic<bool> elsewhere{false};
  Probe kept(destroyed, elsewhere);
  std::vector<int> numbers{1, 2, 3};
  {
    DiscardOnFailure discard(true, kept, numbers);
    discard.keep();
  }
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(kept.payload.size(), 1000u);
  { DiscardOnFailure discard(true, kept, numbers); }
  // Taken away from their owners and freed elsewhere.
  EXPECT_TRUE(numbers.empty());
  EXPECT_TRUE(kept.payload.empty());
  // A small operation's parts stay, to be freed where they are.
  std::vector<int> small{4, 5};
  { DiscardOnFailure discard(false, small); }
  EXPECT_EQ(small.size(), 2u);
  wait_for(destroyed, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(elsewhere);
}

// Signals sent to the process never land on a helper thread: a thread waiting in a system call
// for Ctrl-C to interrupt it must get them.
TEST(DiscardTest, HelperThreadsBlockEverySignal) {
  static std::atomic<int> blocked{-1};
  ASSERT_TRUE(start_detached_thread(
      [](void*) -> void* {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        blocked = ::sigismember(&mask, SIGINT) + ::sigismember(&mask, SIGTERM);
        return nullptr;
      },
      nullptr));
  for (int i = 0; i < 5000 && blocked < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(blocked, 2);
  sigset_t mine;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(::sigismember(&mine, SIGINT), 0);  // the caller's own mask is back
}

}  // namespace
}  // namespace ov
