// Solution blobs: version dispatch, the sense texts, and the length check and derived
// feasibility of decoded solutions.
#include "serializer/solution_message.hpp"

#include <new>

namespace ov {

Error length_mismatch(std::string_view what, size_t length, uint64_t num_samples) {
  // For example, `length_mismatch("bound 'x'", 5, 3)` reads "bound 'x' holds 5 entries for 3
  // samples".
  return Error::decoding(std::string(what) + " holds " + std::to_string(length) + " entries for " +
                         std::to_string(num_samples) + " samples");
}

Result<Sense> parse_sense(std::string_view text) {
  // Both the long and the short spellings are accepted, and any other text fails.
  if (text == "Minimize" || text == "Min") return Sense::Min;
  if (text == "Maximize" || text == "Max") return Sense::Max;
  return fail(Error::variant_not_found());
}

Status check_decoded_lengths(const Solution& s, InterruptPoll& poll) {
  const std::optional<LengthMismatch> wrong = OV_TRY(s.first_length_mismatch(poll));
  // Only the first mismatch found is reported.
  if (wrong) return fail(length_mismatch(wrong->what, wrong->length, wrong->expected));
  return {};
}

Status derive_feasibility(Solution& s, uint64_t num_samples, InterruptPoll& poll) {
  // With no constraint or bound flags, `feasible` is left exactly as decoded.
  if (s.constraints.empty() && s.variable_bounds.empty()) return {};
  for (const auto& [name, flags] : s.constraints) {
    OV_TRY(poll.step());
    // Every list is checked before `feasible` is touched, so a failure leaves the solution
    // unchanged. Shorter lists are allowed, and samples past their end stay feasible.
    if (flags.size() > num_samples) [[unlikely]]
      return fail(length_mismatch("constraint '" + name + "'", flags.size(), num_samples));
  }
  for (const auto& [name, flags] : s.variable_bounds) {
    OV_TRY(poll.step());
    if (flags.size() > num_samples) [[unlikely]]
      return fail(length_mismatch("bound '" + name + "'", flags.size(), num_samples));
  }
  // This replaces any existing `feasible` with `num_samples` ones.
  FlagList& feasible = s.feasible.emplace(num_samples, 1);
  auto clear = [&](const FlagMap& map) -> Status {
    for (const auto& [name, flags] : map) {
      // The step is weighted by list length at one plus one per 256 flags; for example, 1000 flags
      // give 4 steps.
      OV_TRY(poll.step(1 + flags.size() / 256));
      for (size_t i = 0; i < flags.size(); ++i)
        if (!flags[i]) feasible[i] = 0;
    }
    return {};
  };
  OV_TRY(clear(s.constraints));
  return clear(s.variable_bounds);
}

ReadResult<Solution> decode_solution(ByteView blob) {
  return read_opened_blob<Solution>(blob, [](const BlobPayload& payload, InterruptPoll& poll) {
    // Only version 0 selects the version-0 reader, and every other version is read as version 1.
    return payload.version == 0 ? decode_solution_v0(payload.data, poll)
                                : decode_solution_v1(payload.data, poll);
  });
}

}  // namespace ov
