// `SerSolution`: the solution message (version 1 written and read, version 0 read).
#pragma once

#include <optional>

#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"
#include "serializer/envelope.hpp"

namespace ov {

/// The bare version-1 message. Panics when a flag list is longer than the number of samples or
/// a timing instant lies before the epoch. The writers and readers of solutions run over every
/// value, seconds for large ones, and fail with `Interrupted` when the interrupt hook asks.
[[nodiscard]] Result<Bytes> encode_solution_v1(const Solution& solution);
/// The top-level blob: the message, `write_compressed`, then `write_versioned` with version 1.
[[nodiscard]] Result<Bytes> encode_solution(const Solution& solution, std::optional<bool> compress,
                                            std::optional<int32_t> level);

/// The readers step `poll` (their own when not given).
Result<Solution> decode_solution_v1(ByteView bytes);
Result<Solution> decode_solution_v1(ByteView bytes, InterruptPoll& poll);
Result<Solution> decode_solution_v0(ByteView bytes);
Result<Solution> decode_solution_v0(ByteView bytes, InterruptPoll& poll);
/// Undoes the envelopes; version 0 selects the version-0 reader, anything else version 1. One
/// poll for both.
ReadResult<Solution> decode_solution(ByteView blob);

/// The `Decoding` error "{what} holds {length} entries for {num_samples} samples"; built out of
/// line, as only malformed input reaches it.
[[gnu::cold, gnu::noinline]] Error length_mismatch(std::string_view what, size_t length,
                                                   uint64_t num_samples);

/// Fails with `Decoding` when a decoded solution's columns, counts, objective values, raw
/// energies, feasibility flags or constraint and bound lists differ in length from its number of
/// samples. A solution without columns is not held to it. `Interrupted` when `poll` asks to
/// stop.
Status check_decoded_lengths(const Solution& solution, InterruptPoll& poll);

/// With constraint or bound flags: `feasible` for `num_samples` samples, false where any flag
/// is false. Fails with `Decoding`, leaving the solution unchanged, on a flag list longer than
/// that; with `Interrupted` when `poll` asks to stop (the decoded solution is then dropped).
[[nodiscard]] Status derive_feasibility(Solution& solution, uint64_t num_samples,
                                        InterruptPoll& poll);

/// "Minimize"/"Min" and "Maximize"/"Max"; `Decoding` "Matching variant not found" otherwise.
Result<Sense> parse_sense(std::string_view text);

}  // namespace ov
