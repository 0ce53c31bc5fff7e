// Adding columns and replacing per-sample lists in place.
#include "core/solution/solution_edit.hpp"

#include <algorithm>
#include <utility>

#include "base/interrupt.hpp"

namespace ov {

// A name key takes its kind from `vtype`, or from Binary when none is given; any other key must
// hold a variable, whose name and type are fetched, and each failure is returned at once by
// `OV_TRY`.
Result<ColumnTarget> add_var_target(const SampleKey& key, std::optional<Vtype> vtype) {
  if (const std::string* name = key.as_name())
    return ColumnTarget{*name, column_kind_of(vtype.value_or(Vtype::Binary))};
  // Dereferenced unchecked, so every key must hold either a name or a variable.
  const VarRef& variable = *key.as_variable();
  std::string name = OV_TRY(variable.name());
  const Vtype own = OV_TRY(variable.vtype());
  return ColumnTarget{std::move(name), column_kind_of(own)};
}

BuildResult<void> add_column(Solution& solution, const ColumnTarget& target,
                             std::span<const double> values) {
  // Returns before any value is read, so a target without kind succeeds even for a list of the
  // wrong length.
  if (!target.kind) return {};
  SampleColumn column(*target.kind);
  column.reserve(values.size());
  // A column of millions of values is checked a piece at a time between polls.
  InterruptPoll poll;
  // Pieces of 65536 values, each step weighing one plus a sixty-fourth of its piece; 100000 values
  // give steps of 1025 and 539.
  constexpr size_t kPiece = size_t{1} << 16;
  for (size_t lo = 0; lo < values.size(); lo += kPiece) {
    const size_t hi = std::min(values.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    for (size_t k = lo; k < hi; ++k) OV_TRY(column.push_checked(values[k], std::nullopt));
  }
  // The length is checked after the values, so a bad value is reported before a wrong length; the
  // column is still local, so either failure leaves the solution as it was.
  if (values.size() != solution.row_count())
    return value_fault("data", "data length does not match number of samples.");
  samples_insert_full(solution.samples, target.name, std::move(column));
  return {};
}

BuildResult<void> set_obj_values(Solution& solution, std::optional<std::vector<double>> values) {
  // None skips the length check and clears the list.
  if (values && values->size() != solution.row_count())
    return value_fault("values", "obj_values length does not match number of samples.");
  solution.obj_values = std::move(values);
  return {};
}

BuildResult<void> set_raw_energies(Solution& solution, std::optional<std::vector<double>> values) {
  if (values && values->size() != solution.row_count())
    return value_fault("values", "energies length does not match number of samples.");
  solution.raw_energies = std::move(values);
  return {};
}

}  // namespace ov
