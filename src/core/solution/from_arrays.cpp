// Building columns from a two-dimensional array.
#include "core/solution/from_arrays.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "base/interrupt.hpp"
#include "core/model/tolerance.hpp"
#include "core/utils/polled_fill.hpp"
#include "core/utils/polled_sort.hpp"

namespace ov {

namespace {

constexpr size_t kTileRows = 64;
constexpr size_t kTileColumns = 64;

// The domain form of one value; `tol` is validated. Exact domain values skip the rounding rule.
inline bool convert(ColumnKind kind, double tol, double v, double& stored) noexcept {
  switch (kind) {
    case ColumnKind::Real:
      stored = v;
      return true;
    case ColumnKind::Binary: {
      // Without branches on the value itself: samples are random, the outcome is not.
      const bool one = v == 1.0;
      if ((v == 0.0) | one) {
        stored = static_cast<double>(one);  // -0.0 is stored as 0.0
        return true;
      }
      break;
    }
    case ColumnKind::Spin:
      if ((v == 1.0) | (v == -1.0)) {
        stored = v;
        return true;
      }
      break;
    case ColumnKind::Integer:
      break;
  }
  return round_into_domain(kind, tol, v, stored);
}

struct Target {
  SampleColumn* column;
  double tol;  // validated, for the non-Real kinds
};

// Column j of the data into its target, in row order; the first refused value is the error.
// `poll` is the call's: a sample of millions of columns fills millions of one-value columns.
Status fill_one(const ArrayView2D& data, size_t j, const Target& target, InterruptPoll& poll) {
  SampleColumn& column = *target.column;
  column.reserve(column.size() + data.rows);
  const ColumnKind kind = column.kind();
  OV_TRY(poll.step());
  for (size_t i = 0; i < data.rows; ++i) {
    OV_TRY(poll.step());
    double stored;
    if (!convert(kind, target.tol, data.at(i, j), stored)) [[unlikely]]
      return fail(Error::sample_incompatible_vtype());
    column.push_rounded(stored);
  }
  return {};
}

// Every data column at once, tile by tile: the array is read in its own order, each row's values
// scattered to their columns' ends. On a refused value the appends are undone and the columns
// filled again one by one, which finds the error that column order reports first. Targets must
// be distinct columns.
Status fill_rows(const ArrayView2D& data, const std::vector<Target>& targets, InterruptPoll& poll) {
  const size_t m = targets.size();
  std::vector<size_t> before(m);
  std::vector<double*> out(m);
  std::vector<ColumnKind> kinds(m);
  for (size_t j = 0; j < m; ++j) {
    before[j] = targets[j].column->size();
    kinds[j] = targets[j].column->kind();
    Result<double*> room = targets[j].column->grow(data.rows, poll);
    if (!room) {
      for (size_t k = 0; k <= j; ++k) targets[k].column->truncate(before[k]);
      return fail(std::move(room).error());
    }
    out[j] = *room;
  }
  // Tiles of rows by columns: each tile's rows and columns span few pages, and a band of rows
  // stays cached while its tiles are walked, so every line of the array is loaded once.
  bool refused = false;
  for (size_t i0 = 0; i0 < data.rows && !refused; i0 += kTileRows) {
    const size_t i1 = std::min(i0 + kTileRows, data.rows);
    if (auto go_on = poll.step((i1 - i0) * m); !go_on) {
      for (size_t j = 0; j < m; ++j) targets[j].column->truncate(before[j]);
      return go_on;
    }
    for (size_t j0 = 0; j0 < m && !refused; j0 += kTileColumns) {
      const size_t j1 = std::min(j0 + kTileColumns, m);
      for (size_t i = i0; i < i1 && !refused; ++i) {
        for (size_t j = j0; j < j1; ++j) {
          if (!convert(kinds[j], targets[j].tol, data.at(i, j), out[j][i])) [[unlikely]] {
            refused = true;
            break;
          }
        }
      }
    }
  }
  if (!refused) return {};
  for (size_t j = 0; j < m; ++j) targets[j].column->truncate(before[j]);
  for (size_t j = 0; j < m; ++j) OV_TRY(fill_one(data, j, targets[j], poll));
  return {};
}

// Whether no column is the target of two data columns; a mark per column, stepping `poll`.
Result<bool> distinct(const std::vector<Target>& targets, InterruptPoll& poll) {
  std::vector<const SampleColumn*> columns;
  columns.reserve(targets.size());
  for (const Target& t : targets) {
    OV_TRY(poll.step());
    columns.push_back(t.column);
  }
  OV_TRY(polled_stable_sort(columns, std::less<>(), poll));
  return std::adjacent_find(columns.begin(), columns.end()) == columns.end();
}

Result<std::vector<std::string>> names_of(const BuildContext& context,
                                          const std::optional<std::vector<SampleKey>>& variables,
                                          InterruptPoll& poll) {
  std::vector<std::string> names;
  if (variables) {
    names.reserve(variables->size());
    for (const SampleKey& key : *variables) {
      OV_TRY(poll.step());
      names.push_back(OV_TRY(key.name()));
    }
    return names;
  }
  const auto env = context.env.read();
  names.reserve(env->size());
  for (const auto& [idx, variable] : env->variable_map()) {
    OV_TRY(poll.step());
    names.push_back(variable.name);
  }
  return names;
}

}  // namespace

BuildResult<Solution> solution_from_arrays(const BuildContext& context, const ArrayView2D& data,
                                           const std::optional<std::vector<SampleKey>>& variables,
                                           std::optional<std::vector<uint64_t>> counts,
                                           std::optional<std::vector<double>> energies) {
  Solution solution = start_solution(context);
  // One poll for the call: a sample of millions of columns is millions of short steps.
  InterruptPoll poll;
  const std::vector<std::string> names = OV_TRY(names_of(context, variables, poll));
  {
    const auto env = context.env.read();
    solution.samples.reserve(env->size());
    for (const auto& [idx, variable] : env->variable_map()) {
      OV_TRY(poll.step());
      if (const std::optional<ColumnKind> kind = column_kind_of(variable.vtype))
        samples_insert_full(solution.samples, variable.name, SampleColumn(*kind));
    }
  }

  // Targets of the data columns up to the first name without a column.
  const size_t used = std::min(data.cols, names.size());
  std::vector<Target> targets;
  targets.reserve(used);
  for (size_t j = 0; j < used; ++j) {
    OV_TRY(poll.step());
    auto it = solution.samples.find(names[j]);
    if (it == solution.samples.end()) break;
    SampleColumn& column = it.value();
    double tol = kDefaultTolerance;
    if (column.kind() != ColumnKind::Real && data.rows > 0) {
      // Column j's first value would report the tolerance; the columns before it are Real, as
      // any other would have reported it already, and Real takes every value.
      tol = OV_TRY(validate_tolerance(context.tol));
    }
    targets.push_back({&column, tol});
  }

  // Contiguous columns are read one by one; otherwise the rows are walked in memory order. A
  // name given twice (refused below) takes the simple path.
  if (std::abs(data.row_stride) == static_cast<ptrdiff_t>(sizeof(double)) ||
      !OV_TRY(distinct(targets, poll))) {
    for (size_t j = 0; j < targets.size(); ++j) OV_TRY(fill_one(data, j, targets[j], poll));
  } else {
    OV_TRY(fill_rows(data, targets, poll));
  }
  if (targets.size() < used)
    return std::unexpected(Error::sample_unexpected_variable(names[targets.size()]));

  // Columns that no data column filled hold no values while the others hold one per row.
  if (data.rows > 0) {
    SampleMap kept;
    kept.reserve(solution.samples.size());
    for (auto it = solution.samples.begin(); it != solution.samples.end(); ++it) {
      OV_TRY(poll.step());
      const size_t size = it->second.size();
      if (size == 0) continue;
      if (size != data.rows)
        return value_fault("variables", "variable '" + it->first + "' is named twice.");
      kept.insert({it->first, std::move(it.value())});
    }
    solution.samples = std::move(kept);
  }
  if (counts && counts->size() != data.rows)
    return value_fault("counts", "counts length does not match number of samples.");
  if (energies && energies->size() != data.rows)
    return value_fault("energies", "energies length does not match number of samples.");
  if (counts) {
    solution.counts = std::move(*counts);
  } else {
    OV_TRY(polled_assign(solution.counts, data.rows, uint64_t{1}, poll));
  }
  solution.raw_energies = std::move(energies);
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
