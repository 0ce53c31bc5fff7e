// Constraint collection message: writer and the element rules shared by both readers.
#include "serializer/constraints_message.hpp"

#include "base/panic.hpp"
#include "serializer/constraints_reader.hpp"
#include "serializer/envelope.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

// Maps each comparator to its wire code; the return after the switch is reached only for a value
// outside the three enumerators.
int32_t wire_code(Comparator c) {
  switch (c) {
    case Comparator::Le:
      return 0;
    case Comparator::Eq:
      return 1;
    case Comparator::Ge:
      return 2;
  }
  return 0;
}

// Inverse of wire_code: any code other than 0, 1 or 2, including a negative one, panics instead of
// returning an error.
Comparator comparator_of(int32_t code) {
  switch (code) {
    case 0:
      return Comparator::Le;
    case 1:
      return Comparator::Eq;
    case 2:
      return Comparator::Ge;
    default:
      panic("internal error: entered unreachable code: undefined comparator '" +
            std::to_string(code) + "'");
  }
}

}  // namespace

// Each left side is encoded as a version-1 expression and wrapped in the nested envelope, so the
// reader's marker check picks the version-1 reader. The poll steps once per constraint, and an
// interrupt drops every element built so far.
Result<std::vector<SerConstraint>> encode_constraint_elements(
    const ConstraintCollection& collection, InterruptPoll& poll) {
  std::vector<SerConstraint> elements;
  elements.reserve(collection.size());
  for (const auto& [key, c] : collection.data) {
    OV_TRY(poll.step());
    // The key, not the constraint's own name: item assignment lets the two differ, and the
    // reader stores each constraint under the name it reads.
    elements.push_back(
        SerConstraint{write_nested_versioned(OV_TRY(encode_expression_v1(c.lhs, poll))), c.rhs,
                      wire_code(c.comparator), key});
  }
  return elements;
}

Result<Bytes> encode_constraint_collection(const std::vector<SerConstraint>& elements,
                                           InterruptPoll& poll) {
  return encode_message(
      [&](auto& out) {
        // A step per 64 constraints: its cost stays out of the per-constraint work.
        uint32_t until_step = 64;
        for (const auto& e : elements) {
          if (--until_step == 0) {
            until_step = 64;
            out.step(64);
          }
          out.message(1, [&](auto& m) {
            m.bytes(1, e.lhs);
            m.float64(2, e.rhs);
            // Widening through int64 keeps protobuf's int32 encoding: codes 0 to 2 take one byte,
            // and a negative code would take ten.
            m.varint(3, static_cast<uint64_t>(static_cast<int64_t>(e.cmp)));
            m.string(4, e.name);
          });
        }
      },
      poll);
}

Result<std::vector<SerConstraint>> encode_constraint_elements(
    const ConstraintCollection& collection) {
  InterruptPoll poll;
  return encode_constraint_elements(collection, poll);
}

Result<Bytes> encode_constraint_collection(const std::vector<SerConstraint>& elements) {
  InterruptPoll poll;
  return encode_constraint_collection(elements, poll);
}

// Both stages share one poll: the elements step once per constraint, and the message writer steps
// once per 64.
Result<Bytes> encode_constraints_v1(const ConstraintCollection& collection, InterruptPoll& poll) {
  return encode_constraint_collection(OV_TRY(encode_constraint_elements(collection, poll)), poll);
}

Result<Bytes> encode_constraints_v1(const ConstraintCollection& collection) {
  InterruptPoll poll;
  return encode_constraints_v1(collection, poll);
}

Status add_decoded_constraint(ConstraintCollection& out, ByteView lhs, double rhs, int32_t cmp,
                              const std::string& name, const EnvHandle& env, InterruptPoll& poll) {
  // Only version 1 takes the version-1 reader; version 0, and a field without the 0xFE marker
  // (legacy version 2), take the version-0 one.
  const VersionedView side = read_nested_versioned_view(lhs);
  Expression expr = OV_TRY(side.version == 1 ? decode_expression_v1(side.data, env, poll)
                                             : decode_expression_v0(side.data, env, poll));
  const Comparator comparator = comparator_of(cmp);
  std::optional<std::string> given;
  if (name != kNoName) given = name;
  Constraint c = OV_TRY(Constraint::create(std::move(expr), comparator, rhs, std::move(given)));
  // The key is copied before the move, because the constraint's name would be moved out along with
  // it.
  std::string key = c.name;
  out.data.insert_or_assign(std::move(key), std::move(c));
  return {};
}

}  // namespace ov
