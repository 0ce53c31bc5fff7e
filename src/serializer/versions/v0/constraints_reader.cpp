// Version-0 constraint collection reader: four parallel lists, read to the shortest.
#include <algorithm>

#include "serializer/constraints_reader.hpp"

namespace ov {
namespace {

constexpr const char* kMsg = "SerConstraintCollection";

// The four lists are parallel, and position i in each one forms constraint i.
struct Lists {
  std::vector<ByteView> lhsides;
  std::vector<double> rhsides;
  std::vector<int32_t> comparators;
  std::vector<std::string> names;
};

Decoded<Lists> parse(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  Lists m;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        // Each occurrence of field 1 appends one left-hand side, in wire order.
        OV_WIRE(r.reserve_more(m.lhsides));
        OV_WIRE_FIELD(r.bytes(k, m.lhsides.emplace_back()), kMsg, "lhsides");
        break;
      case 2:
        OV_WIRE_FIELD(r.repeated_float64(k, m.rhsides), kMsg, "rhsides");
        break;
      case 3:
        // Comparators are kept as raw `int32_t` values here and interpreted by
        // `add_decoded_constraint`.
        OV_WIRE_FIELD(r.repeated_int32(k, m.comparators), kMsg, "comparators");
        break;
      case 4:
        OV_WIRE(r.reserve_more(m.names));
        OV_WIRE_FIELD(r.string(k, m.names.emplace_back()), kMsg, "names");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

}  // namespace

Result<ConstraintCollection> decode_constraints_v0(ByteView bytes, const EnvHandle& env,
                                                   InterruptPoll& poll) {
  auto m = parse(bytes, poll);
  if (!m) return fail(m.error().to_error());
  // Entries past the shortest list are dropped. For example, 3 lhs, 3 rhs, 2 comparators and 3
  // names give 2 constraints.
  const size_t n =
      std::min({m->lhsides.size(), m->rhsides.size(), m->comparators.size(), m->names.size()});
  ConstraintCollection out;
  // The first failing constraint ends the decode, and the partial collection is discarded.
  for (size_t i = 0; i < n; ++i)
    OV_TRY(add_decoded_constraint(out, m->lhsides[i], m->rhsides[i], m->comparators[i], m->names[i],
                                  env, poll));
  return out;
}

Result<ConstraintCollection> decode_constraints_v0(ByteView bytes, const EnvHandle& env) {
  // Without a caller's poll, a fresh one is used for this decode alone.
  InterruptPoll poll;
  return decode_constraints_v0(bytes, env, poll);
}

}  // namespace ov
