// Version-1 environment reader: binary variables bring their inverted twins along.
#include "serializer/environment_builder.hpp"
#include "serializer/environment_message.hpp"

namespace ov {
Result<Environment> decode_environment_v1(ByteView bytes, InterruptPoll& poll) {
  auto parsed = SerEnvironment::parse(bytes, 1, poll);
  if (!parsed) return fail(parsed.error().to_error());
  const SerEnvironment& m = *parsed;

  // `varcount` is only a hint: the lists bound what the builder can receive.
  const size_t listed =
      m.binary.size() + m.inverted_binary.size() + m.spin.size() + m.integer.size() + m.real.size();
  EnvironmentBuilder builder(std::min<size_t>(m.varcount, listed), poll);

  // The flags are optional: without them no binary has a twin; with them each flagged binary takes
  // the next inverted_binary index in order, so binaries 4 and 7 with flags false, true and
  // inverted_binary 9 pair 7 with 9.
  const bool twins = !m.binary_is_inverted.empty();
  size_t next_twin = 0;
  for (size_t i = 0; i < m.binary.size(); ++i) {
    const uint32_t idx = m.binary[i];
    Variable v{kBinaryBounds, std::string(required_entry(m.binary_names, i, "binary_names")),
               std::nullopt, Vtype::Binary};
    if (twins && required_flag(m.binary_is_inverted, i, "binary_is_inverted")) {
      const uint32_t t = required_entry(m.inverted_binary, next_twin++, "inverted_binary");
      // The twin is added before its binary, named "~" plus the binary's name, and points back at
      // the binary's index.
      OV_TRY(builder.add(t, Variable{kBinaryBounds, "~" + v.name, idx, Vtype::InvertedBinary}));
      v.counterpart = t;
    }
    OV_TRY(builder.add(idx, std::move(v)));
  }
  OV_TRY(add_spin_integer_real(builder, m));
  // The stored next_idx is passed on to finish.
  return std::move(builder).finish(m.next_idx);
}

Result<Environment> decode_environment_v1(ByteView bytes) {
  InterruptPoll poll;
  return decode_environment_v1(bytes, poll);
}

}  // namespace ov
