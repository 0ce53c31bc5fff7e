// Version-0 environment reader: inverted binaries are stored as variables of their own.
#include <string_view>
#include <unordered_map>

#include "serializer/environment_builder.hpp"
#include "serializer/environment_message.hpp"

namespace ov {
Result<Environment> decode_environment_v0(ByteView bytes, InterruptPoll& poll) {
  auto parsed = SerEnvironment::parse(bytes, 0, poll);
  if (!parsed) return fail(parsed.error().to_error());
  const SerEnvironment& m = *parsed;

  // `variables_len` is only a hint: the lists bound what the builder can receive.
  const size_t listed =
      m.binary.size() + m.inverted_binary.size() + m.spin.size() + m.integer.size() + m.real.size();
  EnvironmentBuilder builder(static_cast<size_t>(std::min<uint64_t>(m.variables_len, listed)),
                             poll);

  std::vector<Variable> binaries;
  binaries.reserve(m.binary.size());
  for (size_t i = 0; i < m.binary.size(); ++i) {
    OV_TRY(poll.step());
    binaries.push_back(Variable{kBinaryBounds,
                                std::string(required_entry(m.binary_names, i, "binary_names")),
                                std::nullopt, Vtype::Binary});
  }
  // A twin is named "~" followed by its binary variable's name; the two are paired when that
  // variable is a binary one without a twin yet.
  std::unordered_map<std::string_view, size_t> binary_by_name;
  if (!m.inverted_binary.empty()) {
    binary_by_name.reserve(binaries.size());
    for (size_t i = 0; i < binaries.size(); ++i) {
      OV_TRY(poll.step());
      binary_by_name.emplace(binaries[i].name, i);
    }
  }
  for (size_t k = 0; k < m.inverted_binary.size(); ++k) {
    const uint32_t idx = m.inverted_binary[k];
    const std::string_view name =
        required_entry(m.inverted_binary_names, k, "inverted_binary_names");
    std::optional<uint32_t> partner;
    if (name.starts_with('~')) {
      const auto it = binary_by_name.find(std::string_view(name).substr(1));
      if (it != binary_by_name.end() && !binaries[it->second].counterpart &&
          m.binary[it->second] != idx) {
        partner = m.binary[it->second];
        binaries[it->second].counterpart = idx;
      }
    }
    OV_TRY(builder.add(idx,
                       Variable{kBinaryBounds, std::string(name), partner, Vtype::InvertedBinary}));
  }
  for (size_t i = 0; i < binaries.size(); ++i)
    OV_TRY(builder.add(m.binary[i], std::move(binaries[i])));
  OV_TRY(add_spin_integer_real(builder, m));
  return std::move(builder).finish(std::nullopt);
}

Result<Environment> decode_environment_v0(ByteView bytes) {
  InterruptPoll poll;
  return decode_environment_v0(bytes, poll);
}

}  // namespace ov
