// `SerEnvironment` fields, encoding and parsing.
#include "serializer/environment_message.hpp"

#include <array>

#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

// Message name that the parse errors below carry beside the field name.
constexpr const char* kMsg = "SerEnvironment";

template <class Out>
void emit(const SerEnvironment& m, Out& out) {
  // Field numbers follow the message layout; fields 19, 20 and 22 are read only in version 0 and
  // are never written.
  out.varint(2, m.varcount);
  out.packed_varints(3, m.binary);
  out.packed_varints(4, m.spin);
  out.packed_varints(5, m.integer);
  out.packed_varints(6, m.real);
  // A name is a field of its own: millions of them take a while. A step per thousand names
  // keeps the step's cost out of the per-name work.
  const auto names = [&](uint32_t field, const std::vector<std::string_view>& list) {
    // Counts down from 1024, so the step runs just before each 1024th name; a list of fewer than
    // 1024 names makes no step.
    uint32_t until_step = 1024;
    for (const auto& s : list) {
      if (--until_step == 0) {
        until_step = 1024;
        out.step(1024);
      }
      out.string_present(field, s);
    }
  };
  names(7, m.binary_names);
  names(8, m.spin_names);
  names(9, m.integer_names);
  names(10, m.real_names);
  out.packed_varints(11, m.integer_bounds_has_lower);
  out.packed_varints(12, m.integer_bounds_has_upper);
  out.packed_doubles(13, m.integer_bounds_lower);
  out.packed_doubles(14, m.integer_bounds_upper);
  out.packed_varints(15, m.real_bounds_has_lower);
  out.packed_varints(16, m.real_bounds_has_upper);
  out.packed_doubles(17, m.real_bounds_lower);
  out.packed_doubles(18, m.real_bounds_upper);
  // Holds one counterpart index per set flag of field 23, in the order of the binary variables.
  out.packed_varints(21, m.inverted_binary);
  out.packed_varints(23, m.binary_is_inverted);
  // Written only when present; `from_environment` always sets it.
  if (m.next_idx) out.varint_present(24, *m.next_idx);
}

// Appends one flag per side and a value only for a finite side. Bounds unbounded below and 5 above
// add has_lower false, has_upper true and the value 5 to `upper`, so the value lists are as long
// as the set flags, which is how `decoded_bounds` reads them back.
void add_bounds(const Bounds& b, std::vector<bool>& has_lower, std::vector<bool>& has_upper,
                std::vector<double>& lower, std::vector<double>& upper) {
  has_lower.push_back(b.lower.is_finite());
  if (b.lower.is_finite()) lower.push_back(b.lower.value());
  has_upper.push_back(b.upper.is_finite());
  if (b.upper.is_finite()) upper.push_back(b.upper.value());
}

// Variables per type, so that the lists are sized once; a step of `poll` each (millions of them
// take a few hundredths of a second).
Result<std::array<size_t, kVtypeCount>> count_by_vtype(const Environment& env,
                                                       InterruptPoll& poll) {
  // One counter per type, indexed by the enum's numeric value.
  std::array<size_t, kVtypeCount> counts{};
  for (const auto& [idx, v] : env.variable_map()) {
    OV_TRY(poll.step());
    ++counts[static_cast<size_t>(v.vtype)];
  }
  return counts;
}

}  // namespace

Result<SerEnvironment> SerEnvironment::from_environment(const Environment& env,
                                                        InterruptPoll& poll) {
  SerEnvironment m;
  // Always set here, so field 24 is always written, even for an empty environment.
  m.next_idx = env.next_idx();
  // The size is cast to 32 bits with no check.
  m.varcount = static_cast<uint32_t>(env.size());
  // A first pass over the map counts each type, so the reservations below size each list once
  // before the second pass fills it.
  const auto counts = OV_TRY(count_by_vtype(env, poll));
  const auto count = [&](Vtype t) { return counts[static_cast<size_t>(t)]; };
  m.binary.reserve(count(Vtype::Binary));
  m.binary_names.reserve(count(Vtype::Binary));
  m.binary_is_inverted.reserve(count(Vtype::Binary));
  m.inverted_binary.reserve(count(Vtype::InvertedBinary));
  m.spin.reserve(count(Vtype::Spin));
  m.spin_names.reserve(count(Vtype::Spin));
  m.integer.reserve(count(Vtype::Integer));
  m.integer_names.reserve(count(Vtype::Integer));
  m.real.reserve(count(Vtype::Real));
  m.real_names.reserve(count(Vtype::Real));
  for (const auto& [idx, v] : env.variable_map()) {
    OV_TRY(poll.step());
    switch (v.vtype) {
      case Vtype::Binary:
        m.binary.push_back(idx);
        m.binary_names.push_back(v.name);
        // One flag per binary variable; a set flag means its counterpart index follows in
        // `inverted_binary`, keeping the two lists aligned.
        m.binary_is_inverted.push_back(v.counterpart.has_value());
        if (v.counterpart) m.inverted_binary.push_back(*v.counterpart);
        break;
      // Inverted binaries get no entry of their own; they appear only as the counterpart index of
      // their binary.
      case Vtype::InvertedBinary:
        break;
      case Vtype::Spin:
        m.spin.push_back(idx);
        m.spin_names.push_back(v.name);
        break;
      case Vtype::Integer:
        m.integer.push_back(idx);
        m.integer_names.push_back(v.name);
        add_bounds(v.bounds, m.integer_bounds_has_lower, m.integer_bounds_has_upper,
                   m.integer_bounds_lower, m.integer_bounds_upper);
        break;
      case Vtype::Real:
        m.real.push_back(idx);
        m.real_names.push_back(v.name);
        add_bounds(v.bounds, m.real_bounds_has_lower, m.real_bounds_has_upper, m.real_bounds_lower,
                   m.real_bounds_upper);
        break;
    }
  }
  return m;
}

Result<Bytes> SerEnvironment::encode_to_vec(InterruptPoll& poll) const {
  return encode_message([&](auto& out) { emit(*this, out); }, poll);
}

Result<Bytes> encode_environment_v1(const Environment& env, InterruptPoll& poll) {
  return OV_TRY(SerEnvironment::from_environment(env, poll)).encode_to_vec(poll);
}

Result<Bytes> encode_environment_v1(const Environment& env) {
  // A local poll for callers that give none.
  InterruptPoll poll;
  return encode_environment_v1(env, poll);
}

Decoded<SerEnvironment> SerEnvironment::parse(ByteView bytes, uint32_t version,
                                              InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  SerEnvironment m;
  // Every version other than 1 reads with the version-0 field set.
  const bool v1 = version == 1;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 2:
        OV_WIRE_FIELD(r.uint32(k, m.varcount), kMsg, "varcount");
        break;
      case 3:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.binary), kMsg, "binary");
        break;
      case 4:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.spin), kMsg, "spin");
        break;
      case 5:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.integer), kMsg, "integer");
        break;
      case 6:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.real), kMsg, "real");
        break;
      case 7: {
        // The count passed is the number of binary indices parsed so far, which is all of them
        // when field 3 comes before field 7, as the writer orders them.
        OV_WIRE_FIELD(r.strings(k, m.binary_names, m.binary.size()), kMsg, "binary_names");
        break;
      }
      case 8:
        OV_WIRE_FIELD(r.strings(k, m.spin_names, m.spin.size()), kMsg, "spin_names");
        break;
      case 9:
        OV_WIRE_FIELD(r.strings(k, m.integer_names, m.integer.size()), kMsg, "integer_names");
        break;
      case 10:
        OV_WIRE_FIELD(r.strings(k, m.real_names, m.real.size()), kMsg, "real_names");
        break;
      case 11:
        OV_WIRE_FIELD(r.repeated_bool(k, m.integer_bounds_has_lower), kMsg,
                      "integer_bounds_has_lower");
        break;
      case 12:
        OV_WIRE_FIELD(r.repeated_bool(k, m.integer_bounds_has_upper), kMsg,
                      "integer_bounds_has_upper");
        break;
      case 13:
        OV_WIRE_FIELD(r.repeated_float64(k, m.integer_bounds_lower), kMsg, "integer_bounds_lower");
        break;
      case 14:
        OV_WIRE_FIELD(r.repeated_float64(k, m.integer_bounds_upper), kMsg, "integer_bounds_upper");
        break;
      case 15:
        OV_WIRE_FIELD(r.repeated_bool(k, m.real_bounds_has_lower), kMsg, "real_bounds_has_lower");
        break;
      case 16:
        OV_WIRE_FIELD(r.repeated_bool(k, m.real_bounds_has_upper), kMsg, "real_bounds_has_upper");
        break;
      case 17:
        OV_WIRE_FIELD(r.repeated_float64(k, m.real_bounds_lower), kMsg, "real_bounds_lower");
        break;
      case 18:
        OV_WIRE_FIELD(r.repeated_float64(k, m.real_bounds_upper), kMsg, "real_bounds_upper");
        break;
      // Version 1 skips the version-0 fields 19, 20 and 22, and version 0 skips the version-1
      // fields 23 and 24, so each version's fields stay empty or at their defaults for the other
      // version.
      case 19:
        if (v1) {
          OV_WIRE(r.skip(k));
        } else {
          OV_WIRE_FIELD(r.uint64(k, m.variables_len), kMsg, "variables_len");
        }
        break;
      case 20:
        if (v1) {
          OV_WIRE(r.skip(k));
        } else {
          OV_WIRE_FIELD(r.repeated_uint32(k, m.ghosts), kMsg, "ghosts");
        }
        break;
      case 21:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.inverted_binary), kMsg, "inverted_binary");
        break;
      case 22:
        if (v1) {
          OV_WIRE(r.skip(k));
        } else {
          // Field 22 carries one name per occurrence, so each occurrence appends one element.
          OV_WIRE(r.reserve_more(m.inverted_binary_names));
          OV_WIRE_FIELD(r.string(k, m.inverted_binary_names.emplace_back()), kMsg,
                        "inverted_binary_names");
        }
        break;
      case 23:
        if (v1) {
          OV_WIRE_FIELD(r.repeated_bool(k, m.binary_is_inverted), kMsg, "binary_is_inverted");
        } else {
          OV_WIRE(r.skip(k));
        }
        break;
      case 24:
        if (v1) {
          // Read into a local first, so a present zero still sets the optional and the stored next
          // index is kept.
          uint32_t v;
          OV_WIRE_FIELD(r.uint32(k, v), kMsg, "next_idx");
          m.next_idx = v;
        } else {
          OV_WIRE(r.skip(k));
        }
        break;
      // Unknown field numbers are skipped, not refused.
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

}  // namespace ov
