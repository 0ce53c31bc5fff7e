// Work handed to a helper thread while the calling thread keeps polling for Ctrl-C.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/interrupt.hpp"
#include "core/utils/detached_thread.hpp"

namespace ov {

namespace detail {

template <class T>
struct PolledCall {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::optional<T> result;
  std::exception_ptr failure;  // a failed allocation, rethrown to a caller still waiting
};

}  // namespace detail

/// `work()` run on a helper thread while this thread asks the interrupt hook every few
/// milliseconds: for one call that can take a tenth of a second or more and cannot poll itself
/// (a compressor, a sync to disk). `work` must own everything it reads, since an interrupted
/// caller returns `Interrupted` at once and leaves the helper to finish alone and free it all.
/// Where no thread can be had, `work` runs here. What `work` throws is thrown here.
template <class Work, class T = std::invoke_result_t<Work&>>
[[nodiscard]] Result<T> call_polled(Work work) {
  using Call = detail::PolledCall<T>;
  struct Job {
    std::shared_ptr<Call> call;
    Work work;
  };
  auto call = std::make_shared<Call>();
  auto job = std::make_unique<Job>(Job{call, std::move(work)});
  const auto run = [](void* raw) -> void* {
    const std::unique_ptr<Job> owned(static_cast<Job*>(raw));
    Call& shared = *owned->call;
    std::optional<T> result;
    std::exception_ptr failure;
    try {
      result.emplace(owned->work());
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard guard(shared.lock);
    shared.result = std::move(result);
    shared.failure = std::move(failure);
    shared.done = true;
    shared.finished.notify_all();
    return nullptr;
  };
  if (!start_detached_thread(run, job.get())) return job->work();
  (void)job.release();  // the helper's now
  std::unique_lock guard(call->lock);
  while (
      !call->finished.wait_for(guard, std::chrono::milliseconds(5), [&] { return call->done; })) {
    guard.unlock();
    OV_TRY(check_interrupt());
    guard.lock();
  }
  if (call->failure) std::rethrow_exception(call->failure);
  return std::move(*call->result);
}

}  // namespace ov
