// Solution columns: checked adds, storing and removing, names.
#include "core/solution/solution.hpp"

#include <utility>
#include <vector>

namespace ov {

namespace {

Status add_checked(SampleMap& samples, ColumnKind kind, std::string name,
                   std::span<const double> values, std::optional<double> tol) {
  SampleColumn column(kind);
  column.reserve(values.size());
  for (const double v : values) OV_TRY(column.push_checked(v, tol));
  samples_insert_full(samples, std::move(name), std::move(column));
  return {};
}

}  // namespace

void samples_insert_full(SampleMap& samples, std::string name, SampleColumn column) {
  samples.insert_or_assign(std::move(name), std::move(column));
}

std::optional<SampleColumn> samples_shift_remove(SampleMap& samples, std::string_view name) {
  auto it = samples.find(name);
  if (it == samples.end()) return std::nullopt;
  std::optional<SampleColumn> column(std::move(it.value()));
  samples.erase(it);
  return column;
}

Status samples_remove_all(SampleMap& samples, std::span<const std::string> names,
                          InterruptPoll& poll) {
  if (names.size() == 1) {
    (void)samples_shift_remove(samples, names.front());
    return {};
  }
  std::vector<uint8_t> removed(samples.size(), 0);
  size_t count = 0;
  for (const std::string& name : names) {
    OV_TRY(poll.step());
    const auto it = samples.find(name);
    if (it == samples.end()) continue;
    uint8_t& mark = removed[static_cast<size_t>(it - samples.begin())];
    count += mark == 0;
    mark = 1;
  }
  if (count == 0) return {};
  // The kept names are copied into a new map with empty columns first, the only step that
  // allocates; the columns then move over, which cannot fail, so a failure changes nothing.
  SampleMap kept;
  kept.reserve(samples.size() - count);
  size_t position = 0;
  for (const auto& [name, column] : samples) {
    if (removed[position++] == 0) kept.insert({name, SampleColumn(column.kind())});
  }
  position = 0;
  auto target = kept.begin();
  for (auto it = samples.begin(); it != samples.end(); ++it) {
    if (removed[position++] == 0) (target++).value() = std::move(it.value());
  }
  samples = std::move(kept);
  return {};
}

uint64_t Solution::total_count() const noexcept {
  uint64_t total = 0;
  for (const uint64_t count : counts) total = saturating_count_sum(total, count);
  return total;
}

std::vector<std::string> Solution::variable_names() const {
  std::vector<std::string> names;
  names.reserve(samples.size());
  for (const auto& entry : samples) names.push_back(entry.first);
  return names;
}

Status Solution::add_binary_column(std::string name, std::span<const double> values,
                                   std::optional<double> tol) {
  return add_checked(samples, ColumnKind::Binary, std::move(name), values, tol);
}

Status Solution::add_spin_column(std::string name, std::span<const double> values,
                                 std::optional<double> tol) {
  return add_checked(samples, ColumnKind::Spin, std::move(name), values, tol);
}

Status Solution::add_integer_column(std::string name, std::span<const double> values,
                                    std::optional<double> tol) {
  return add_checked(samples, ColumnKind::Integer, std::move(name), values, tol);
}

void Solution::add_real_column(std::string name, std::span<const double> values) {
  samples_insert_full(
      samples, std::move(name),
      SampleColumn(ColumnKind::Real, std::vector<double>(values.begin(), values.end())));
}

}  // namespace ov
