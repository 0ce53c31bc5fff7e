// Sample and result views, every read checked against the length of what it reads.
#include "core/solution/sample_view.hpp"

#include <string>

#include "base/interrupt.hpp"

namespace ov {

// For example, row 7 of a column 'x' of length 5 gives "7, column 'x' length is 5".
Error row_beyond_list(size_t row, std::string_view what, size_t length) {
  std::string text = std::to_string(row);
  text += ", ";
  text += what;
  text += " length is ";
  text += std::to_string(length);
  return Error::index_out_of_bounds(std::move(text));
}

namespace {

// Every list in the map must hold the row: the first one without it fails the whole call and no
// partial map is returned. A nonzero byte reads as true.
Result<std::optional<FlagsAtRow>> flags_at(const FlagMap& map, size_t row) {
  if (map.empty()) return std::optional<FlagsAtRow>();
  FlagsAtRow out;
  out.reserve(map.size());
  InterruptPoll poll;
  for (const auto& [name, flags] : map) {
    OV_TRY(poll.step());
    if (row >= flags.size()) [[unlikely]]
      return fail(row_beyond_list(row, "'" + name + "' flags", flags.size()));
    out.emplace(name, flags[row] != 0);
  }
  return std::optional<FlagsAtRow>(std::move(out));
}

// A missing list gives none and is not an error; a present list must hold the row.
template <class T>
Result<std::optional<T>> entry_at(const std::optional<std::vector<T>>& list, size_t row,
                                  std::string_view what) {
  if (!list) return std::optional<T>();
  if (row >= list->size()) [[unlikely]]
    return fail(row_beyond_list(row, what, list->size()));
  return std::optional<T>((*list)[row]);
}

}  // namespace

// The name is looked up before the row is checked, so an unknown name is reported even when the
// row is also out of range.
Result<double> SampleView::value_of(std::string_view name) const {
  const auto it = solution->samples.find(name);
  if (it == solution->samples.end()) return fail(Error::variable_not_existing(std::string(name)));
  const SampleColumn& column = it->second;
  if (row >= column.size()) [[unlikely]]
    return fail(row_beyond_list(row, "column '" + std::string(name) + "'", column.size()));
  return column[row];
}

// One step per column; the first column that is too short stops the call, and the entries gathered
// so far are dropped.
Result<std::vector<std::pair<std::string, SampleValue>>> SampleView::entries() const {
  std::vector<std::pair<std::string, SampleValue>> out;
  out.reserve(solution->samples.size());
  InterruptPoll poll;
  for (const auto& [name, column] : solution->samples) {
    OV_TRY(poll.step());
    if (row >= column.size()) [[unlikely]]
      return fail(row_beyond_list(row, "column '" + name + "'", column.size()));
    out.emplace_back(name, column.get(row));
  }
  return out;
}

// Each column is checked the same way as in `entries` before its text is added, so a short column
// fails the call before anything past its end is read.
Result<std::string> SampleView::text() const {
  InterruptPoll poll;
  std::string out = "[";
  bool first = true;
  for (const auto& [name, column] : solution->samples) {
    OV_TRY(poll.step());
    if (row >= column.size()) [[unlikely]]
      return fail(row_beyond_list(row, "column '" + name + "'", column.size()));
    if (!first) out += ", ";
    first = false;
    column.get(row).fmt(out);
  }
  out += ']';
  return out;
}

Result<uint64_t> ResultView::count() const {
  const std::vector<uint64_t>& counts = solution->counts;
  if (row >= counts.size()) [[unlikely]]
    return fail(row_beyond_list(row, "counts", counts.size()));
  return counts[row];
}

Result<std::optional<double>> ResultView::obj_value() const {
  return entry_at(solution->obj_values, row, "obj_values");
}

Result<std::optional<double>> ResultView::raw_energy() const {
  return entry_at(solution->raw_energies, row, "raw_energies");
}

Result<std::optional<bool>> ResultView::feasible() const {
  // `OV_TRY` passes a bounds failure through unchanged; only a present flag becomes a bool.
  const std::optional<uint8_t> flag = OV_TRY(entry_at(solution->feasible, row, "feasible"));
  if (!flag) return std::optional<bool>();
  return std::optional<bool>(*flag != 0);
}

Result<std::optional<FlagsAtRow>> ResultView::constraints() const {
  return flags_at(solution->constraints, row);
}

Result<std::optional<FlagsAtRow>> ResultView::variable_bounds() const {
  return flags_at(solution->variable_bounds, row);
}

}  // namespace ov
