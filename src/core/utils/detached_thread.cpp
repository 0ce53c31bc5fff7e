// Detached helper threads started with every signal blocked.
#include "core/utils/detached_thread.hpp"

#include <pthread.h>
#include <signal.h>

namespace ov {

bool start_detached_thread(void* (*run)(void*), void* arg) noexcept {
  // A new thread inherits the mask of the thread that starts it.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, nullptr, run, arg) == 0;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started) ::pthread_detach(thread);
  return started;
}

}  // namespace ov
