// Model evaluation entry points on shared handles, with one lock order.
#include "core/model/shared_evaluation.hpp"

#include "base/interrupt.hpp"
#include "core/expression/evaluate.hpp"
#include "core/model/tolerance.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {

Result<Solution> evaluate_shared(const ModelHandle& model, const SolutionHandle& solution,
                                 std::optional<double> tol) {
  InterruptPoll poll;
  Solution copy = OV_TRY(solution.read()->clone(poll));
  const auto m = model.read();
  return m->evaluate(std::move(copy), tol);
}

Result<Solution> row_solution(const Solution& s, size_t row) {
  Solution out;
  out.samples.reserve(s.samples.size());
  for (const auto& [name, column] : s.samples) {
    if (row >= column.size())
      return fail(row_beyond_list(row, "column '" + name + "'", column.size()));
    out.samples.insert({name, SampleColumn(column.kind(), {column[row]})});
  }
  const ResultView view{&s, row};
  out.counts = {OV_TRY(view.count())};
  if (const std::optional<double> raw = OV_TRY(view.raw_energy()))
    out.raw_energies = std::vector<double>{*raw};
  if (const std::optional<double> obj = OV_TRY(view.obj_value()))
    out.obj_values = std::vector<double>{*obj};
  if (const std::optional<bool> f = OV_TRY(view.feasible())) out.feasible = FlagList{*f};
  const auto one_row = [&](const FlagMap& from, FlagMap& into) -> Status {
    for (const auto& [name, flags] : from) {
      if (row >= flags.size())
        return fail(row_beyond_list(row, "'" + name + "' flags", flags.size()));
      into.emplace(name, FlagList{flags[row]});
    }
    return {};
  };
  OV_TRY(one_row(s.constraints, out.constraints));
  OV_TRY(one_row(s.variable_bounds, out.variable_bounds));
  out.timing = s.timing;
  out.sense = s.sense;
  return out;
}

Result<Solution> evaluate_sample_shared(const ModelHandle& model, const SolutionHandle& solution,
                                        size_t row, std::optional<double> tol) {
  Solution one = OV_TRY(row_solution(*solution.read(), row));
  const auto m = model.read();
  return m->evaluate(std::move(one), tol);
}

Result<ConstraintCollection> violated_constraints_shared(const ModelHandle& model,
                                                         const SolutionHandle& solution, size_t row,
                                                         std::optional<double> tol) {
  const auto s = solution.read();
  const auto m = model.read();
  const SampleView view{&*s, row};
  ConstraintCollection violated;
  for (const auto& [key, constraint] : m->constraints.data) {
    const double lhs = OV_TRY(evaluate_view(constraint.lhs, view));
    if (OV_TRY(compare_with_tolerance(constraint.comparator, tol, lhs, constraint.rhs))) continue;
    OV_TRY(violated.add(constraint, key));
  }
  return violated;
}

}  // namespace ov
