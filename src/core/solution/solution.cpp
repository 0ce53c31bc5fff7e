// Solution columns: checked adds, storing and removing, names.
#include "core/solution/solution.hpp"

#include <utility>

namespace ov {

namespace {

// The column is built apart from `samples` and stored only after every value passes, so a failing
// value leaves the solution unchanged, and the values after it are not examined.
Status add_checked(SampleMap& samples, ColumnKind kind, std::string name,
                   std::span<const double> values, std::optional<double> tol) {
  SampleColumn column(kind);
  column.reserve(values.size());
  for (const double v : values) OV_TRY(column.push_checked(v, tol));
  // `insert_or_assign` replaces the values under an existing name while that name keeps its
  // position.
  samples_insert_full(samples, std::move(name), std::move(column));
  return {};
}

}  // namespace

void samples_insert_full(SampleMap& samples, std::string name, SampleColumn column) {
  samples.insert_or_assign(std::move(name), std::move(column));
}

uint64_t Solution::total_count() const noexcept {
  uint64_t total = 0;
  // Once the total reaches the top it stays there: counts of `UINT64_MAX` and 1 give `UINT64_MAX`,
  // not 0.
  for (const uint64_t count : counts) total = saturating_count_sum(total, count);
  return total;
}

std::vector<std::string> Solution::variable_names() const {
  std::vector<std::string> names;
  names.reserve(samples.size());
  for (const auto& entry : samples) names.push_back(entry.first);
  return names;
}

Result<std::vector<std::string>> Solution::variable_names(InterruptPoll& poll) const {
  std::vector<std::string> names;
  names.reserve(samples.size());
  for (const auto& entry : samples) {
    // A step comes before each name; on `Interrupted` the names gathered so far are dropped.
    OV_TRY(poll.step());
    names.push_back(entry.first);
  }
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

// The values are copied into a new vector, so the caller's buffer need not outlive the call. No
// domain check is made, so any double is kept.
void Solution::add_real_column(std::string name, std::span<const double> values) {
  samples_insert_full(
      samples, std::move(name),
      SampleColumn(ColumnKind::Real, std::vector<double>(values.begin(), values.end())));
}

}  // namespace ov
