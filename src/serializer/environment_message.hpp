// `SerEnvironment`: the environment message (written in version 1, read in versions 0 and 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/environment/environment.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

struct SerEnvironment {
  uint32_t varcount = 0;
  std::vector<uint32_t> binary, spin, integer, real;
  // Names are views: into the environment's records when writing, into the input when reading.
  std::vector<std::string_view> binary_names, spin_names, integer_names, real_names;
  std::vector<bool> integer_bounds_has_lower, integer_bounds_has_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<bool> real_bounds_has_lower, real_bounds_has_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;
  uint64_t variables_len = 0;    // version 0 only
  std::vector<uint32_t> ghosts;  // version 0 only
  std::vector<uint32_t> inverted_binary;
  std::vector<std::string_view> inverted_binary_names;  // version 0 only
  std::vector<bool> binary_is_inverted;                 // version 1 only
  std::optional<uint32_t> next_idx;                     // version 1 only

  /// The version-1 fields of an environment whose lock the caller holds.
  [[nodiscard]] static Result<SerEnvironment> from_environment(const Environment& env,
                                                               InterruptPoll& poll);
  /// Fields 2 to 18, 21, 23 and 24; `next_idx` always written.
  [[nodiscard]] Result<Bytes> encode_to_vec(InterruptPoll& poll) const;
  /// Parses the fields of one format version (0 or 1); the other version's fields are skipped.
  /// Steps `poll` as it reads; a stop fails with `DecodeError::interrupted()`.
  static Decoded<SerEnvironment> parse(ByteView bytes, uint32_t version, InterruptPoll& poll);
};

/// `SerEnvironment::from_environment` then `encode_to_vec`. Millions of variables take a while:
/// the writers step `poll` (their own when not given) and fail with `Interrupted` when it asks
/// to stop.
[[nodiscard]] Result<Bytes> encode_environment_v1(const Environment& env);
[[nodiscard]] Result<Bytes> encode_environment_v1(const Environment& env, InterruptPoll& poll);

/// A new environment with a fresh identifier. Fails with `Decoding` on a malformed message, a
/// repeated index or name, or an index that leaves no room for a next index; lists too short
/// for their index lists and non-integral Integer bounds panic. Millions of variables take a
/// while: the readers step `poll` (their own when not given) as they read and build, and fail
/// with `Interrupted` when it asks to stop.
Result<Environment> decode_environment_v1(ByteView bytes);
Result<Environment> decode_environment_v1(ByteView bytes, InterruptPoll& poll);
Result<Environment> decode_environment_v0(ByteView bytes);
Result<Environment> decode_environment_v0(ByteView bytes, InterruptPoll& poll);

}  // namespace ov
