// Reading bit strings into binary and spin columns.
#include "core/solution/from_counts.hpp"

#include <string>
#include <unordered_set>

#include "base/interrupt.hpp"

namespace ov {

namespace {

[[gnu::cold]] Error translation(std::string_view text) {
  return Error::translation(std::string(text));
}

}  // namespace

BuildResult<Solution> solution_from_counts(
    const BuildContext& context, const std::vector<std::pair<std::string, uint64_t>>& data,
    std::string_view bit_order, std::optional<std::vector<double>> energies,
    std::optional<std::vector<std::string>> var_order) {
  Solution solution = start_solution(context);
  std::vector<std::string> names;
  if (var_order) {
    names = std::move(*var_order);
  } else {
    const auto env = context.env.read();
    names.reserve(env->size());
    for (const auto& [idx, variable] : env->variable_map()) names.push_back(variable.name);
  }

  // The columns, in ascending index; `by_position` maps the k-th name to its column.
  std::vector<SampleColumn*> by_position(names.size(), nullptr);
  {
    const auto env = context.env.read();
    for (const std::string& name : names) {
      if (!env->index_of(name)) return std::unexpected(Error::sample_unexpected_variable(name));
    }
    std::vector<std::string> sorted = names;
    env->sort_names_by_index(sorted);
    for (const std::string& name : sorted) {
      const Variable* variable = OV_TRY(env->variable(OV_TRY(env->index_of(name))));
      if (variable->vtype != Vtype::Binary && variable->vtype != Vtype::Spin)
        return std::unexpected(
            translation("solution contains reference to non-binary or non-spin variables."));
      SampleColumn column(variable->vtype == Vtype::Binary ? ColumnKind::Binary : ColumnKind::Spin);
      column.reserve(data.size());
      samples_insert_full(solution.samples, name, std::move(column));
    }
    for (size_t k = 0; k < names.size(); ++k)
      by_position[k] = &solution.samples.find(names[k]).value();
  }
  const bool ltr = bit_order == "LTR";
  if (!ltr && bit_order != "RTL")
    return std::unexpected(translation("`bit_order` must be 'RTL' or 'LTR'."));

  solution.counts.reserve(data.size());
  InterruptPoll poll;
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string& key = data[i].first;
    if (auto go_on = poll.step(1 + key.size()); !go_on) return std::unexpected(go_on.error());
    if (key.size() != names.size())
      return std::unexpected(Error::sample_incorrect_length(
          "sample at index '" + std::to_string(i) + "' has an unexpected length"));
    for (size_t k = 0; k < key.size(); ++k) {
      const char c = ltr ? key[k] : key[key.size() - 1 - k];
      if (c != '0' && c != '1')
        return std::unexpected(translation("unexpected char in bitstring."));
      SampleColumn& column = *by_position[k];
      const bool one = c == '1';
      if (column.kind() == ColumnKind::Binary) {
        column.push_rounded(one ? 1.0 : 0.0);
      } else {
        column.push_rounded(one ? -1.0 : 1.0);
      }
    }
    solution.counts.push_back(data[i].second);
  }

  std::unordered_set<std::string_view> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second)
      return value_fault("var_order", "variable '" + name + "' is named twice in `var_order`.");
  }
  if (energies && energies->size() != data.size())
    return value_fault("energies", "energies length does not match number of samples.");
  solution.raw_energies = std::move(energies);
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
