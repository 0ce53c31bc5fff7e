// Sample and result views.
#include "core/solution/sample_view.hpp"

#include <string>

#include "base/panic.hpp"

namespace ov {

namespace {

std::optional<std::unordered_map<std::string, bool>> flags_at(const FlagMap& map, size_t row) {
  if (map.empty()) return std::nullopt;
  std::unordered_map<std::string, bool> out;
  out.reserve(map.size());
  for (const auto& [name, flags] : map) out.emplace(name, flags.at(row) != 0);
  return out;
}

}  // namespace

Result<double> SampleView::value_of(std::string_view name) const {
  const auto it = solution->samples.find(name);
  if (it == solution->samples.end()) return fail(Error::variable_not_existing(std::string(name)));
  const SampleColumn& column = it->second;
  OV_CHECK(row < column.size(), "sample row " + std::to_string(row) + " beyond column '" +
                                    std::string(name) + "' of length " +
                                    std::to_string(column.size()));
  return column[row];
}

std::optional<double> ResultView::obj_value() const {
  if (!solution->obj_values) return std::nullopt;
  return solution->obj_values->at(row);
}

std::optional<double> ResultView::raw_energy() const {
  if (!solution->raw_energies) return std::nullopt;
  return solution->raw_energies->at(row);
}

std::optional<bool> ResultView::feasible() const {
  if (!solution->feasible) return std::nullopt;
  return solution->feasible->at(row) != 0;
}

std::optional<std::unordered_map<std::string, bool>> ResultView::constraints() const {
  return flags_at(solution->constraints, row);
}

std::optional<std::unordered_map<std::string, bool>> ResultView::variable_bounds() const {
  return flags_at(solution->variable_bounds, row);
}

}  // namespace ov
