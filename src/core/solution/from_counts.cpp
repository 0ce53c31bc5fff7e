// Reading bit strings into binary and spin columns.
#include "core/solution/from_counts.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/interrupt.hpp"
#include "core/utils/polled_sort.hpp"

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
  // One poll for the call: a key of millions of bits is millions of columns.
  InterruptPoll poll;
  std::vector<std::string> names;
  if (var_order) {
    names = std::move(*var_order);
  } else {
    const auto env = context.env.read();
    names.reserve(env->size());
    for (const auto& [idx, variable] : env->variable_map()) {
      OV_TRY(poll.step());
      names.push_back(variable.name);
    }
  }

  // The columns, in ascending index; `by_position` maps the k-th name to its column.
  std::vector<SampleColumn*> by_position(names.size(), nullptr);
  std::optional<size_t> repeat;  // where a name is listed a second time
  {
    const auto env = context.env.read();
    // Each name's index and place, ordered by index (a name listed twice keeps both places).
    std::vector<std::pair<uint32_t, size_t>> by_index;
    by_index.reserve(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      OV_TRY(poll.step());
      const Result<uint32_t> idx = env->index_of(names[k]);
      if (!idx) return std::unexpected(Error::sample_unexpected_variable(names[k]));
      by_index.emplace_back(*idx, k);
    }
    OV_TRY(polled_stable_sort(
        by_index, [](const auto& a, const auto& b) { return a.first < b.first; }, poll));
    // A name listed again sits after its first place among the same index: the earliest such
    // place is the first name listed twice.
    for (size_t i = 1; i < by_index.size(); ++i) {
      OV_TRY(poll.step());
      if (by_index[i].first == by_index[i - 1].first)
        repeat = std::min(repeat.value_or(SIZE_MAX), by_index[i].second);
    }
    solution.samples.reserve(by_index.size());
    for (const auto& [idx, k] : by_index) {
      OV_TRY(poll.step());
      const Variable* variable = OV_TRY(env->variable(idx));
      if (variable->vtype != Vtype::Binary && variable->vtype != Vtype::Spin)
        return std::unexpected(
            translation("solution contains reference to non-binary or non-spin variables."));
      SampleColumn column(variable->vtype == Vtype::Binary ? ColumnKind::Binary : ColumnKind::Spin);
      column.reserve(data.size());
      samples_insert_full(solution.samples, names[k], std::move(column));
    }
    for (size_t k = 0; k < names.size(); ++k) {
      OV_TRY(poll.step());
      by_position[k] = &solution.samples.find(names[k]).value();
    }
  }
  const bool ltr = bit_order == "LTR";
  if (!ltr && bit_order != "RTL")
    return std::unexpected(translation("`bit_order` must be 'RTL' or 'LTR'."));

  solution.counts.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string& key = data[i].first;
    // A key of many bits asks the hook as it goes; a short one counts as its length.
    const bool large = key.size() >= kInterruptPollInterval;
    OV_TRY(poll.step(large ? 1 : 1 + key.size()));
    if (key.size() != names.size())
      return std::unexpected(Error::sample_incorrect_length(
          "sample at index '" + std::to_string(i) + "' has an unexpected length"));
    for (size_t k = 0; k < key.size(); ++k) {
      if (large) OV_TRY(poll.step());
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

  if (repeat)
    return value_fault("var_order",
                       "variable '" + names[*repeat] + "' is named twice in `var_order`.");
  if (energies && energies->size() != data.size())
    return value_fault("energies", "energies length does not match number of samples.");
  solution.raw_energies = std::move(energies);
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
