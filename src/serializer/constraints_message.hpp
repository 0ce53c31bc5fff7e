// `SerConstraintCollection`: the constraint collection message (version 1 written, 0 and 1 read).
#pragma once

#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/model/constraint_collection.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

/// The text that stands for "no name".
inline constexpr std::string_view kNoName = "<NN>";

struct SerConstraint {
  Bytes lhs;  // nested envelope around a version-1 `SerExpression`
  double rhs = 0.0;
  int32_t cmp = 0;  // wire code: 0 Le, 1 Eq, 2 Ge
  std::string name;
};

// The writers step `poll` (their own when not given) per constraint and fail with `Interrupted`
// when it asks to stop: a million constraints take a while.

/// One element per constraint, in collection order, named by its key.
[[nodiscard]] Result<std::vector<SerConstraint>> encode_constraint_elements(
    const ConstraintCollection& collection);
[[nodiscard]] Result<std::vector<SerConstraint>> encode_constraint_elements(
    const ConstraintCollection& collection, InterruptPoll& poll);
/// `SerConstraintCollection::encode_to_vec`: every element, also an empty one.
[[nodiscard]] Result<Bytes> encode_constraint_collection(
    const std::vector<SerConstraint>& elements);
[[nodiscard]] Result<Bytes> encode_constraint_collection(const std::vector<SerConstraint>& elements,
                                                         InterruptPoll& poll);
/// The two steps above.
[[nodiscard]] Result<Bytes> encode_constraints_v1(const ConstraintCollection& collection);
[[nodiscard]] Result<Bytes> encode_constraints_v1(const ConstraintCollection& collection,
                                                  InterruptPoll& poll);

/// Left sides share `env`. A comparator code above 2 panics; `Constraint::create` errors fail the
/// call; a repeated name replaces the earlier constraint in its place. The readers step `poll`
/// (their own when not given) and fail with `Interrupted` when it asks to stop.
Result<ConstraintCollection> decode_constraints_v1(ByteView bytes, const EnvHandle& env);
Result<ConstraintCollection> decode_constraints_v1(ByteView bytes, const EnvHandle& env,
                                                   InterruptPoll& poll);
Result<ConstraintCollection> decode_constraints_v0(ByteView bytes, const EnvHandle& env);
Result<ConstraintCollection> decode_constraints_v0(ByteView bytes, const EnvHandle& env,
                                                   InterruptPoll& poll);

}  // namespace ov
