// Selecting samples by a caller's predicate or by feasibility.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"

namespace ov {

/// The samples whose feasibility flag is set; `Computation` "no feasible information on
/// solution, evaluate first." without flags, and the mask error of `Solution::filter` when the
/// flags are not one per sample.
[[nodiscard]] Result<Solution> filter_feasible(const Solution& solution);

/// A copy of the solution behind a handle of its own, taken under `handle`'s read lock a list at
/// a time (`Solution::clone` with a poll).
[[nodiscard]] Result<SolutionHandle> snapshot(const SolutionHandle& handle);

/// The samples for which `keep(snapshot, row) -> Result<bool>` holds, asked row by row in order
/// until its first error, which ends the call. No lock is held while `keep` runs: it is asked
/// about a private copy (`snapshot`) that nothing writes, so it may read or even write the
/// original, from this thread or another, without waiting on this call; the views it is handed
/// keep showing the solution as it was when the filter began. `Interrupted` between two rows
/// when the interrupt hook asks to stop: a predicate that runs no code of the interpreter's (a
/// builtin) never sees a pending Ctrl-C itself.
template <class Keep>
[[nodiscard]] Result<Solution> filter_by(const SolutionHandle& handle, Keep&& keep) {
  // A row weighs as sixteen cheap steps: it makes a view and calls the predicate.
  constexpr uint64_t kRowWork = 16;
  const SolutionHandle copy = OV_TRY(snapshot(handle));
  const size_t n = copy.read()->num_samples();
  std::vector<uint8_t> mask;
  mask.reserve(n);
  InterruptPoll poll;
  for (size_t row = 0; row < n; ++row) {
    OV_TRY(poll.step(kRowWork));
    Result<bool> kept = keep(copy, row);
    if (!kept) return fail(std::move(kept).error());
    mask.push_back(*kept ? 1 : 0);
  }
  return copy.read()->filter(mask);
}

}  // namespace ov
