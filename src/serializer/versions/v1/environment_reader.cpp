// Version-1 environment reader: binary variables bring their inverted twins along.
#include "serializer/environment_builder.hpp"
#include "serializer/environment_message.hpp"

namespace ov {
namespace {

constexpr Bounds kUnitBounds{Bound::finite(0.0), Bound::finite(1.0)};
constexpr Bounds kSpinBounds{Bound::finite(-1.0), Bound::finite(1.0)};

}  // namespace

Result<Environment> decode_environment_v1(ByteView bytes) {
  auto parsed = SerEnvironment::parse(bytes, 1);
  if (!parsed) return fail(parsed.error().to_error());
  const SerEnvironment& m = *parsed;

  // `varcount` is only a hint: the lists bound what the builder can receive.
  const size_t listed = m.binary.size() + m.inverted_binary.size() + m.spin.size() +
                        m.integer.size() + m.real.size();
  EnvironmentBuilder builder(std::min<size_t>(m.varcount, listed));

  const bool twins = !m.binary_is_inverted.empty();
  size_t next_twin = 0;
  for (size_t i = 0; i < m.binary.size(); ++i) {
    const uint32_t idx = m.binary[i];
    Variable v{kUnitBounds, required_entry(m.binary_names, i, "binary_names"), std::nullopt,
               Vtype::Binary};
    if (twins && required_flag(m.binary_is_inverted, i, "binary_is_inverted")) {
      const uint32_t t = required_entry(m.inverted_binary, next_twin++, "inverted_binary");
      builder.add(t, Variable{kUnitBounds, "~" + v.name, idx, Vtype::InvertedBinary});
      v.counterpart = t;
    }
    builder.add(idx, std::move(v));
  }
  for (size_t i = 0; i < m.spin.size(); ++i) {
    builder.add(m.spin[i], Variable{kSpinBounds, required_entry(m.spin_names, i, "spin_names"),
                                           std::nullopt, Vtype::Spin});
  }
  size_t lower_at = 0, upper_at = 0;
  for (size_t i = 0; i < m.integer.size(); ++i) {
    const Bounds b = decoded_bounds(Vtype::Integer, i, m.integer_bounds_has_lower,
                                    m.integer_bounds_has_upper, m.integer_bounds_lower,
                                    m.integer_bounds_upper, lower_at, upper_at);
    builder.add(m.integer[i], Variable{b, required_entry(m.integer_names, i, "integer_names"),
                                              std::nullopt, Vtype::Integer});
  }
  lower_at = upper_at = 0;
  for (size_t i = 0; i < m.real.size(); ++i) {
    const Bounds b = decoded_bounds(Vtype::Real, i, m.real_bounds_has_lower,
                                    m.real_bounds_has_upper, m.real_bounds_lower,
                                    m.real_bounds_upper, lower_at, upper_at);
    builder.add(m.real[i], Variable{b, required_entry(m.real_names, i, "real_names"),
                                           std::nullopt, Vtype::Real});
  }
  return std::move(builder).finish(m.next_idx);
}

}  // namespace ov
