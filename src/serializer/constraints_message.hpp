// `SerConstraintCollection`: the constraint collection message (version 1 written, 0 and 1 read).
#pragma once

#include <string>
#include <vector>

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

/// One element per constraint, in collection order.
[[nodiscard]] Result<std::vector<SerConstraint>> encode_constraint_elements(
    const ConstraintCollection& collection);
/// `SerConstraintCollection::encode_to_vec`: every element, also an empty one.
Bytes encode_constraint_collection(const std::vector<SerConstraint>& elements);
/// The two steps above.
[[nodiscard]] Result<Bytes> encode_constraints_v1(const ConstraintCollection& collection);

/// Left sides share `env`. A comparator code above 2 panics; `Constraint::create` errors fail the
/// call; a repeated name replaces the earlier constraint in its place.
Result<ConstraintCollection> decode_constraints_v1(ByteView bytes, const EnvHandle& env);
Result<ConstraintCollection> decode_constraints_v0(ByteView bytes, const EnvHandle& env);

}  // namespace ov
