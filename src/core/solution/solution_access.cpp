// Reading single values and sample texts of a solution.
#include <string>

#include "core/environment/var_ref.hpp"
#include "core/solution/sample_view.hpp"
#include "core/solution/solution.hpp"

namespace ov {

namespace {

// Joins the index, the middle text and the limit: (9, ", is ", 4) gives "9, is 4". It is marked
// cold and not inlined because it runs only on failure.
[[gnu::noinline, gnu::cold]] Error out_of_bounds(size_t index, std::string_view middle,
                                                 size_t limit) {
  std::string text = std::to_string(index);
  text += middle;
  text += std::to_string(limit);
  return Error::index_out_of_bounds(std::move(text));
}

// A column shorter than the first one has no value at a row the first one has.
Result<SampleValue> value_in(const std::string& name, const SampleColumn& column, size_t row) {
  // A row below the number of samples can still fail here, because only the first column's length
  // sets that number.
  if (row >= column.size()) [[unlikely]]
    return fail(row_beyond_list(row, "column '" + name + "'", column.size()));
  return column.get(row);
}

}  // namespace

Result<SampleValue> Solution::sample_value_by_name(size_t row, std::string_view name) const {
  const size_t n = num_samples();
  // The row is checked against the first column before the name is looked up, so an out-of-range
  // row is reported ahead of an unknown name.
  if (row >= n) return fail(out_of_bounds(row, ", is ", n));
  const auto it = samples.find(name);
  if (it == samples.end()) return fail(Error::variable_not_existing(std::string(name)));
  return value_in(it->first, it->second, row);
}

Result<SampleValue> Solution::sample_value(size_t row, size_t position) const {
  const size_t n = num_samples();
  if (row >= n) return fail(out_of_bounds(row, ", number of samples is ", n));
  // The position is checked only after the row passes; for example, position 3 with 3 columns
  // gives "3, sample length is 3".
  if (position >= samples.size())
    return fail(out_of_bounds(position, ", sample length is ", samples.size()));
  const auto& [name, column] = samples.nth(position);
  return value_in(name, column, row);
}

Result<SampleValue> Solution::sample_value(size_t row, const VarRef& variable) const {
  // When the variable has no current name, its error is returned and no lookup is made.
  const std::string name = OV_TRY(variable.name());
  return sample_value_by_name(row, name);
}

// No row is checked here: `get(row)` reads every column, so the caller must keep `row` below each
// column's length.
std::string Solution::sample_texts(size_t row) const {
  std::string out = "[";
  bool first = true;
  for (const auto& entry : samples) {
    if (!first) out += ", ";
    first = false;
    entry.second.get(row).fmt(out);
  }
  out += ']';
  return out;
}

}  // namespace ov
