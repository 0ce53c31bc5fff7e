// Version-0 environment reader: inverted binaries are stored as variables of their own.
#include "serializer/environment_builder.hpp"
#include "serializer/environment_message.hpp"

namespace ov {
namespace {

constexpr Bounds kUnitBounds{Bound::finite(0.0), Bound::finite(1.0)};
constexpr Bounds kSpinBounds{Bound::finite(-1.0), Bound::finite(1.0)};

}  // namespace

Result<Environment> decode_environment_v0(ByteView bytes) {
  auto parsed = SerEnvironment::parse(bytes, 0);
  if (!parsed) return fail(parsed.error().to_error());
  const SerEnvironment& m = *parsed;

  // `variables_len` is only a hint: the lists bound what the builder can receive.
  const size_t listed = m.binary.size() + m.inverted_binary.size() + m.spin.size() +
                        m.integer.size() + m.real.size();
  EnvironmentBuilder builder(static_cast<size_t>(std::min<uint64_t>(m.variables_len, listed)));

  for (size_t i = 0; i < m.binary.size(); ++i) {
    OV_TRY(builder.add(m.binary[i],
                       Variable{kUnitBounds, required_entry(m.binary_names, i, "binary_names"),
                                std::nullopt, Vtype::Binary}));
  }
  for (size_t k = 0; k < m.inverted_binary.size(); ++k) {
    const uint32_t idx = m.inverted_binary[k];
    std::string name = required_entry(m.inverted_binary_names, k, "inverted_binary_names");
    // A twin is named "~" followed by its binary variable's name; pair the two when that
    // variable is a binary one without a twin yet.
    std::optional<uint32_t> partner;
    if (name.starts_with('~')) {
      if (const auto b = builder.index_of(name.substr(1))) {
        Variable* bin = builder.find(*b);
        if (bin->vtype == Vtype::Binary && !bin->counterpart && *b != idx) partner = *b;
      }
    }
    OV_TRY(builder.add(idx, Variable{kUnitBounds, std::move(name), partner, Vtype::InvertedBinary}));
    if (partner) builder.find(*partner)->counterpart = idx;
  }
  for (size_t i = 0; i < m.spin.size(); ++i) {
    OV_TRY(builder.add(m.spin[i], Variable{kSpinBounds, required_entry(m.spin_names, i, "spin_names"),
                                           std::nullopt, Vtype::Spin}));
  }
  size_t lower_at = 0, upper_at = 0;
  for (size_t i = 0; i < m.integer.size(); ++i) {
    const Bounds b = decoded_bounds(Vtype::Integer, i, m.integer_bounds_has_lower,
                                    m.integer_bounds_has_upper, m.integer_bounds_lower,
                                    m.integer_bounds_upper, lower_at, upper_at);
    OV_TRY(builder.add(m.integer[i], Variable{b, required_entry(m.integer_names, i, "integer_names"),
                                              std::nullopt, Vtype::Integer}));
  }
  lower_at = upper_at = 0;
  for (size_t i = 0; i < m.real.size(); ++i) {
    const Bounds b = decoded_bounds(Vtype::Real, i, m.real_bounds_has_lower,
                                    m.real_bounds_has_upper, m.real_bounds_lower,
                                    m.real_bounds_upper, lower_at, upper_at);
    OV_TRY(builder.add(m.real[i], Variable{b, required_entry(m.real_names, i, "real_names"),
                                           std::nullopt, Vtype::Real}));
  }
  return std::move(builder).finish(std::nullopt);
}

}  // namespace ov
