// Version-1 constraint collection reader: one `SerConstraint` element per constraint.
#include "serializer/constraints_reader.hpp"

namespace ov {
namespace {

// One constraint as stored; absent fields keep their defaults (rhs 0, cmp 0, empty name), and lhs
// views the input.
struct Element {
  ByteView lhs;
  double rhs = 0.0;
  int32_t cmp = 0;
  std::string name;
};

// Reads one SerConstraint message; unknown fields are skipped and a repeated scalar keeps the last
// value.
DecodeStatus read_element(WireReader& r, Element& e) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.bytes(k, e.lhs), "SerConstraint", "lhs");
        break;
      case 2:
        OV_WIRE_FIELD(r.float64(k, e.rhs), "SerConstraint", "rhs");
        break;
      case 3:
        OV_WIRE_FIELD(r.int32(k, e.cmp), "SerConstraint", "cmp");
        break;
      case 4:
        OV_WIRE_FIELD(r.string(k, e.name), "SerConstraint", "name");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return {};
}

Decoded<std::vector<Element>> parse(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  std::vector<Element> elements;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE(r.reserve_more(elements));
      // Each field-1 message becomes one element in wire order, appended before it is read so that
      // the lambda writes into it.
      Element& e = elements.emplace_back();
      OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return read_element(in, e); }),
                    "SerConstraintCollection", "elements");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return elements;
}

}  // namespace

Result<ConstraintCollection> decode_constraints_v1(ByteView bytes, const EnvHandle& env,
                                                   InterruptPoll& poll) {
  auto elements = parse(bytes, poll);
  if (!elements) return fail(elements.error().to_error());
  ConstraintCollection out;
  // Elements are added in stored order, and the first failure ends the decode with no collection
  // returned.
  for (const Element& e : *elements)
    OV_TRY(add_decoded_constraint(out, e.lhs, e.rhs, e.cmp, e.name, env, poll));
  return out;
}

Result<ConstraintCollection> decode_constraints_v1(ByteView bytes, const EnvHandle& env) {
  InterruptPoll poll;
  return decode_constraints_v1(bytes, env, poll);
}

}  // namespace ov
