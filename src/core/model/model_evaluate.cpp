// Model evaluation on the samples of a solution.
//
// Errors, in order: a model variable without a column (`Evaluation`), the counterpart of a used
// InvertedBinary variable without a column (`Evaluation`, naming the counterpart, where a zero
// would otherwise stand in silently), a column naming no variable (`VariableNotExisting`), an
// invalid tolerance when there is at least one sample (`InvalidTolerance`).
#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/evaluate.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/model.hpp"
#include "core/model/tolerance.hpp"
#include "core/model/variable_walk.hpp"
#include "core/solution/flag_map_order.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

constexpr size_t L = BlockEvaluator::kLanes;

[[gnu::noinline, gnu::cold]] Error missing_column(const std::string& name) {
  return Error::evaluation("variable '" + name + "' is not contained in sample");
}

// The names that must be columns: the model's variables in walk order, then the counterparts
// of the InvertedBinary variables it uses; they point into `env`, which the caller holds locked.
// The lists grow between steps of `poll`: millions of names would move whole when they double.
Result<std::vector<std::string_view>> required_columns(const Model& m, const Environment& env,
                                                       InterruptPoll& poll) {
  std::vector<std::string_view> names;
  std::vector<std::string_view> counterparts;
  OV_TRY(walk_variables(m, env, poll,
                        [&](uint32_t, const Variable& var, const Environment&) -> Status {
                          if (var.vtype != Vtype::InvertedBinary) {
                            OV_TRY(polled_reserve_more(names, 1, poll));
                            names.push_back(var.name);
                          } else if (!var.counterpart) {
                            return fail(Error::invalid_inversion(var.name));
                          } else {
                            const Variable* twin = OV_TRY(env.variable(*var.counterpart));
                            OV_TRY(polled_reserve_more(counterparts, 1, poll));
                            counterparts.push_back(twin->name);
                          }
                          return {};
                        }));
  OV_TRY(polled_reserve_more(names, counterparts.size(), poll));
  names.insert(names.end(), counterparts.begin(), counterparts.end());
  return names;
}

inline bool within_bounds(const Bounds& b, double v, double tol) noexcept {
  return (b.lower.is_unbounded() || le_with_tolerance(tol, b.lower.value(), v)) &&
         (b.upper.is_unbounded() || le_with_tolerance(tol, v, b.upper.value()));
}

// Where a column's values go in the dense sample.
struct Placement {
  const SampleColumn* column;
  uint32_t idx;
  std::optional<uint32_t> twin;
};

// One dense sample per thread, kept between calls: a few samples cost no allocation and no
// clearing in proportion to the environment. Every call zeroes what it wrote.
std::vector<double>& dense_scratch(size_t size) {
  thread_local std::vector<double> dense;
  if (dense.size() < size) dense.resize(size, 0.0);
  return dense;
}

// Fewer samples than lanes: one sample at a time through the reference order (the block form
// gives the same bits), on the reused dense sample, zeroed again on every way out. A single
// sample of a large model is walked between polls, its expressions too.
[[gnu::noinline]] Status evaluate_one_by_one(
    const Expression& objective, std::span<const Placement> placements, uint32_t next_idx,
    std::span<const Constraint* const> cons, std::span<FlagList* const> cons_flags, double tol,
    std::vector<double>& obj_values, FlagList& feasible, InterruptPoll& poll) {
  std::vector<double>& dense = dense_scratch(next_idx);
  const Status done = [&]() -> Status {
    for (size_t k = 0; k < obj_values.size(); ++k) {
      OV_TRY(poll.step(1 + placements.size()));
      for (const Placement& p : placements) dense[p.idx] = p.column->values()[k];
      for (const Placement& p : placements) {
        if (p.twin && *p.twin < next_idx) dense[*p.twin] = 1.0 - dense[p.idx];
      }
      const std::span<const double> sample(dense.data(), next_idx);
      obj_values[k] = OV_TRY(ov::evaluate(objective, sample, poll));
      for (size_t c = 0; c < cons.size(); ++c) {
        const double lhs = OV_TRY(ov::evaluate(cons[c]->lhs, sample, poll));
        const bool holds = holds_with_tolerance(cons[c]->comparator, tol, lhs, cons[c]->rhs);
        cons_flags[c]->push_back(holds);
        feasible[k] &= holds;
      }
    }
    return {};
  }();
  for (const Placement& p : placements) {
    dense[p.idx] = 0.0;
    if (p.twin && *p.twin < next_idx) dense[*p.twin] = 0.0;
  }
  return done;
}

// kLanes samples at a time, their values interleaved by variable; indices no column sets stay
// 0.0. `work` is the terms of the model, each offset as one: the unit of work between polls.
[[gnu::noinline]] Status evaluate_in_blocks(
    const BlockEvaluator& objective_eval, std::span<const BlockEvaluator> lhs_evals,
    std::span<const Placement> placements, uint32_t next_idx,
    std::span<const Constraint* const> cons, std::span<FlagList* const> cons_flags, double tol,
    size_t work, std::vector<double>& obj_values, FlagList& feasible, InterruptPoll& poll) {
  const size_t n = obj_values.size();
  std::vector<double> block;
  OV_TRY(polled_assign(block, static_cast<size_t>(next_idx) * L, 0.0, poll));
  double lhs[L];
  // Held here, not read through the reference: every flag stored could alias it.
  uint8_t* const all_hold = feasible.data();
  for (size_t k0 = 0; k0 < n; k0 += L) {
    OV_TRY(poll.step(work * L));
    const size_t lanes = std::min(L, n - k0);
    for (const Placement& p : placements) {
      const std::span<const double> values = p.column->values();
      double* dst = block.data() + static_cast<size_t>(p.idx) * L;
      for (size_t s = 0; s < lanes; ++s) dst[s] = values[k0 + s];
    }
    // Twins after all columns, as in the one-sample order.
    for (const Placement& p : placements) {
      if (!p.twin || *p.twin >= next_idx) continue;
      const double* src = block.data() + static_cast<size_t>(p.idx) * L;
      double* dst = block.data() + static_cast<size_t>(*p.twin) * L;
      for (size_t s = 0; s < lanes; ++s) dst[s] = 1.0 - src[s];
    }
    OV_TRY(objective_eval.evaluate(block.data(), lhs, poll, L));
    std::copy_n(lhs, lanes, obj_values.begin() + static_cast<ptrdiff_t>(k0));
    for (size_t c = 0; c < cons.size(); ++c) {
      OV_TRY(lhs_evals[c].evaluate(block.data(), lhs, poll, L));
      for (size_t s = 0; s < lanes; ++s) {
        const bool holds = holds_with_tolerance(cons[c]->comparator, tol, lhs[s], cons[c]->rhs);
        cons_flags[c]->push_back(holds);
        all_hold[k0 + s] &= holds;
      }
    }
  }
  return {};
}

}  // namespace

Result<Model::DenseEvaluation> Model::evaluate_dense(std::span<const double> values,
                                                     std::optional<double> tol_in,
                                                     FlagList& constraint_flags) const {
  const double tol = OV_TRY(validate_tolerance(tol_in));
  const double objective_value = OV_TRY(ov::evaluate_dense(objective, values));
  constraint_flags.resize(constraints.size());
  bool all = true;
  size_t k = 0;
  for (const auto& [key, c] : constraints.data) {
    const bool holds = holds_with_tolerance(c.comparator, tol, ov::evaluate(c.lhs, values), c.rhs);
    constraint_flags[k++] = holds;
    all = all && holds;
  }
  return DenseEvaluation{objective_value, all};
}

Result<Solution> Model::evaluate(Solution input, std::optional<double> tol_in) const {
  // Steps per name and per name stored, apart from the per-value poll below.
  InterruptPoll name_poll;
  {
    const auto env = environment.read();
    for (const std::string_view name : OV_TRY(required_columns(*this, *env, name_poll))) {
      OV_TRY(name_poll.step());
      if (!input.samples.contains(name)) return fail(missing_column(std::string(name)));
    }
  }
  const size_t n = input.num_samples();

  Solution out;
  out.sense = input.sense;

  // One step per value checked or term evaluated: a poll every million of them. A column or a
  // constraint's results, which cost a few allocations, weigh as a few hundred.
  InterruptPoll poll(1u << 20);
  constexpr uint64_t kEntryWork = 256;
  // The result lists' names, stored in the order of the columns and of the constraints, as
  // storing each with its list would store them.
  const std::vector<FlagList*> bound_lists = OV_TRY(store_flag_names(
      out.variable_bounds, OV_TRY(entry_names(input.samples, name_poll)), name_poll));
  const std::vector<FlagList*> constraint_lists = OV_TRY(store_flag_names(
      out.constraints, OV_TRY(entry_names(constraints.data, name_poll)), name_poll));
  // Bounds per column, and the column-to-index table, under one read lock.
  double tol = kDefaultTolerance;
  FlagList in_bounds(n, 1);
  std::vector<Placement> placements;
  placements.reserve(input.samples.size());
  uint32_t next_idx = 0;
  {
    const auto env = environment.read();
    next_idx = env->next_idx();
    bool tol_checked = false;
    size_t j = 0;
    for (const auto& [name, column] : input.samples) {
      const uint32_t idx = OV_TRY(env->index_of(name));
      const Variable* var = OV_TRY(env->variable(idx));
      if (n > 0 && !tol_checked) {
        tol = OV_TRY(validate_tolerance(tol_in));
        tol_checked = true;
      }
      OV_TRY(poll.step(kEntryWork + n));
      FlagList flags(n);
      const std::span<const double> values = column.values();
      for (size_t k = 0; k < n; ++k) {
        flags[k] = within_bounds(var->bounds, values[k], tol);
        in_bounds[k] &= flags[k];
      }
      *bound_lists[j++] = std::move(flags);
      // An inverted twin is always read through its binary variable, even beside a column of
      // its own that may disagree: the column order decides nothing.
      if (var->vtype != Vtype::InvertedBinary)
        placements.push_back({&column, idx, var->counterpart});
    }
  }

  // Evaluators for the objective and every left side; flags per constraint.
  const bool blocks = n >= L;
  std::optional<BlockEvaluator> objective_eval;
  if (blocks) objective_eval = OV_TRY(BlockEvaluator::make(objective, poll));
  std::vector<BlockEvaluator> lhs_evals;
  std::vector<const Constraint*> cons;
  std::vector<FlagList*> cons_flags;
  lhs_evals.reserve(constraints.size());
  size_t k = 0;
  for (const auto& [key, c] : constraints.data) {
    OV_TRY(poll.step(kEntryWork + (blocks ? c.lhs.stored_terms() : 0)));
    if (blocks) lhs_evals.push_back(OV_TRY(BlockEvaluator::make(c.lhs, poll)));
    cons.push_back(&c);
    FlagList& flags = *constraint_lists[k++];
    flags.reserve(n);
    cons_flags.push_back(&flags);
  }

  std::vector<double> obj_values(n);
  FlagList feasible(in_bounds);
  // Terms walked, each offset as one: the unit of work between interrupt polls.
  size_t work = 1 + objective.stored_terms();
  for (const auto& [key, c] : constraints.data) work += 1 + c.lhs.stored_terms();

  if (n < L) {
    OV_TRY(evaluate_one_by_one(objective, placements, next_idx, cons, cons_flags, tol, obj_values,
                               feasible, poll));
  } else {
    OV_TRY(evaluate_in_blocks(*objective_eval, lhs_evals, placements, next_idx, cons, cons_flags,
                              tol, work, obj_values, feasible, poll));
  }
  out.obj_values = std::move(obj_values);
  out.feasible = std::move(feasible);
  // Last: the placements point into these columns.
  out.samples = std::move(input.samples);
  out.counts = std::move(input.counts);
  out.raw_energies = std::move(input.raw_energies);
  out.timing = std::move(input.timing);
  return out;
}

}  // namespace ov
