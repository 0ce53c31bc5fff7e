// Model evaluation entry points on shared handles, with one lock order.
#include "core/model/shared_evaluation.hpp"

#include "base/interrupt.hpp"
#include "core/expression/evaluate.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/tolerance.hpp"
#include "core/solution/flag_map_order.hpp"
#include "core/solution/sample_view.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

Result<Solution> evaluate_shared(const ModelHandle& model, const SolutionHandle& solution,
                                 std::optional<double> tol) {
  InterruptPoll poll;
  Solution copy = OV_TRY(solution.read()->clone(poll));
  const auto m = model.read();
  return m->evaluate(std::move(copy), tol);
}

// A solution may hold millions of columns and of constraint results: a step for each.
Result<Solution> row_solution(const Solution& s, size_t row) {
  InterruptPoll poll;
  Solution out;
  out.samples.reserve(s.samples.size());
  for (const auto& [name, column] : s.samples) {
    OV_TRY(poll.step());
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
  // The names stored in the source's order, as storing each with its flag would store them.
  const auto one_row = [&](const FlagMap& from, FlagMap& into) -> Status {
    const std::vector<FlagList*> lists =
        OV_TRY(store_flag_names(into, OV_TRY(entry_names(from, poll)), poll));
    size_t j = 0;
    for (const auto& [name, flags] : from) {
      OV_TRY(poll.step());
      if (row >= flags.size())
        return fail(row_beyond_list(row, "'" + name + "' flags", flags.size()));
      *lists[j++] = FlagList{flags[row]};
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

namespace {

// The sample's values by variable index, read once for the environment, as `evaluate_view`
// reads them (an InvertedBinary variable's value is one minus its twin's): each left side then
// costs what its terms do, not a pass over the environment. An index without a value here (a
// removed variable, a missing or short column, a twinless or orphaned twin) is not `known`;
// a left side that uses one is evaluated by `evaluate_view`, which reports it.
struct SampleByIndex {
  std::vector<double> values;
  std::vector<uint8_t> known;

  Status read(const Environment& env, const SampleView& view, InterruptPoll& poll) {
    OV_TRY(polled_assign(values, env.next_idx(), 0.0, poll));
    OV_TRY(polled_assign(known, env.next_idx(), uint8_t{0}, poll));
    for (const auto& [idx, var] : env.variable_map()) {
      OV_TRY(poll.step());
      const std::string* name = &var.name;
      const bool inverted = var.vtype == Vtype::InvertedBinary;
      if (inverted) {
        if (!var.counterpart) continue;
        Result<const Variable*> twin = env.variable(*var.counterpart);
        if (!twin) continue;
        name = &(*twin)->name;
      }
      Result<double> value = view.value_of(*name);
      if (!value) continue;
      values[idx] = inverted ? 1.0 - *value : *value;
      known[idx] = 1;
    }
    return {};
  }

  Result<bool> covers(const Expression& e, InterruptPoll& poll) const {
    bool all = true;
    OV_TRY(for_each_term_variable(e, [&](uint32_t idx) -> Status {
      OV_TRY(poll.step());
      all = all && idx < known.size() && known[idx] != 0;
      return {};
    }));
    return all;
  }
};

}  // namespace

Result<ConstraintCollection> violated_constraints_shared(const ModelHandle& model,
                                                         const SolutionHandle& solution, size_t row,
                                                         std::optional<double> tol) {
  const auto s = solution.read();
  const auto m = model.read();
  const SampleView view{&*s, row};
  InterruptPoll poll;
  SampleByIndex sample;
  OV_TRY(sample.read(*m->environment.read(), view, poll));
  ConstraintCollection violated;
  for (const auto& [key, constraint] : m->constraints.data) {
    OV_TRY(poll.step());
    const double lhs = OV_TRY(sample.covers(constraint.lhs, poll))
                           ? OV_TRY(evaluate(constraint.lhs, sample.values, poll))
                           : OV_TRY(evaluate_view(constraint.lhs, view));
    if (OV_TRY(compare_with_tolerance(constraint.comparator, tol, lhs, constraint.rhs))) continue;
    OV_TRY(violated.add(OV_TRY(constraint.clone(poll)), key));
  }
  return violated;
}

}  // namespace ov
