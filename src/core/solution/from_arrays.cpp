// Building columns from a two-dimensional array.
#include "core/solution/from_arrays.hpp"

#include <algorithm>
#include <string>

#include "core/model/tolerance.hpp"

namespace ov {

namespace {

// Columns filled together while walking rows: 8 doubles make one 64-byte cache line.
constexpr size_t kBand = 8;

// The domain form of one value; `tol` is validated. Exact domain values skip the rounding rule.
inline bool convert(ColumnKind kind, double tol, double v, double& stored) noexcept {
  switch (kind) {
    case ColumnKind::Real:
      stored = v;
      return true;
    case ColumnKind::Binary:
      if (v == 0.0 || v == 1.0) {
        stored = v == 0.0 ? 0.0 : 1.0;  // -0.0 is stored as 0.0
        return true;
      }
      break;
    case ColumnKind::Spin:
      if (v == 1.0 || v == -1.0) {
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
Status fill_one(const ArrayView2D& data, size_t j, const Target& target) {
  SampleColumn& column = *target.column;
  const ColumnKind kind = column.kind();
  for (size_t i = 0; i < data.rows; ++i) {
    double stored;
    if (!convert(kind, target.tol, data.at(i, j), stored)) [[unlikely]]
      return fail(Error::sample_incompatible_vtype());
    column.push_rounded(stored);
  }
  return {};
}

// Data columns [j0, j1) row by row. On a refused value the band's appends are undone and the
// band is filled again column by column, which finds the error that column order reports first.
Status fill_band(const ArrayView2D& data, size_t j0, size_t j1, const std::vector<Target>& targets) {
  size_t before[kBand];
  for (size_t j = j0; j < j1; ++j) before[j - j0] = targets[j].column->size();
  bool refused = false;
  for (size_t i = 0; i < data.rows && !refused; ++i) {
    for (size_t j = j0; j < j1; ++j) {
      double stored;
      if (!convert(targets[j].column->kind(), targets[j].tol, data.at(i, j), stored)) [[unlikely]] {
        refused = true;
        break;
      }
      targets[j].column->push_rounded(stored);
    }
  }
  if (!refused) return {};
  for (size_t j = j1; j-- > j0;) targets[j].column->truncate(before[j - j0]);
  for (size_t j = j0; j < j1; ++j) OV_TRY(fill_one(data, j, targets[j]));
  return {};
}

Result<std::vector<std::string>> names_of(const BuildContext& context,
                                          const std::optional<std::vector<SampleKey>>& variables) {
  std::vector<std::string> names;
  if (variables) {
    names.reserve(variables->size());
    for (const SampleKey& key : *variables) names.push_back(OV_TRY(key.name()));
    return names;
  }
  const auto env = context.env.read();
  names.reserve(env->size());
  for (const auto& [idx, variable] : env->variable_map()) names.push_back(variable.name);
  return names;
}

}  // namespace

BuildResult<Solution> solution_from_arrays(const BuildContext& context, const ArrayView2D& data,
                                           const std::optional<std::vector<SampleKey>>& variables,
                                           std::optional<std::vector<uint64_t>> counts,
                                           std::optional<std::vector<double>> energies) {
  Solution solution = start_solution(context);
  const std::vector<std::string> names = OV_TRY(names_of(context, variables));
  {
    const auto env = context.env.read();
    solution.samples.reserve(env->size());
    for (const auto& [idx, variable] : env->variable_map()) {
      if (const std::optional<ColumnKind> kind = column_kind_of(variable.vtype))
        samples_insert_full(solution.samples, variable.name, SampleColumn(*kind));
    }
  }

  // Targets of the data columns up to the first name without a column.
  const size_t used = std::min(data.cols, names.size());
  std::vector<Target> targets;
  targets.reserve(used);
  for (size_t j = 0; j < used; ++j) {
    auto it = solution.samples.find(names[j]);
    if (it == solution.samples.end()) break;
    SampleColumn& column = it.value();
    double tol = kDefaultTolerance;
    if (column.kind() != ColumnKind::Real && data.rows > 0) {
      // Column j's first value would report the tolerance; the columns before it are Real, as
      // any other would have reported it already, and Real takes every value.
      tol = OV_TRY(validate_tolerance(context.tol));
    }
    column.reserve(column.size() + data.rows);
    targets.push_back({&column, tol});
  }

  if (std::abs(data.row_stride) == static_cast<ptrdiff_t>(sizeof(double))) {
    for (size_t j = 0; j < targets.size(); ++j) OV_TRY(fill_one(data, j, targets[j]));
  } else {
    for (size_t j0 = 0; j0 < targets.size(); j0 += kBand)
      OV_TRY(fill_band(data, j0, std::min(j0 + kBand, targets.size()), targets));
  }
  if (targets.size() < used) return std::unexpected(Error::sample_unexpected_variable(names[targets.size()]));

  // Columns that no data column filled hold no values while the others hold one per row.
  if (data.rows > 0) {
    SampleMap kept;
    kept.reserve(solution.samples.size());
    for (auto it = solution.samples.begin(); it != solution.samples.end(); ++it) {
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
  solution.counts = counts ? std::move(*counts) : std::vector<uint64_t>(data.rows, 1);
  solution.raw_energies = std::move(energies);
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
