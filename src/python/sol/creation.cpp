// `PySolution(...)` and the static constructors: arguments as the core takes them, the shared
// context (environment, model snapshot, sense, timing, tolerance), and the core build.
#include <utility>

#include "core/solution/build_context.hpp"
#include "core/solution/from_arrays.hpp"
#include "core/solution/from_counts.hpp"
#include "core/solution/from_dicts.hpp"
#include "core/solution/from_parts.hpp"
#include "core/solution/from_random.hpp"
#include "core/solution/merge.hpp"
#include "core/utils/polled_copy.hpp"
#include "python/sol/build_fault.hpp"
#include "python/sol/solution_members.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

// A sample argument must be a two-dimensional float64 array. Unlike the result list, None is not
// accepted, and any extraction failure propagates as it is.
PyResult<SampleArrayArg> SampleArrayArg::extract(PyObject* object) {
  return SampleArrayArg{OV_TRY(ArrayView::extract(object, 2, ArrayDtype::Float64))};
}

namespace solution_members {

namespace {

// Moves the items out of a present list. An absent argument gives nullopt, which stays distinct
// from an empty list.
template <class T>
std::optional<std::vector<T>> items_of(Optional<ListOf<T>>& list) {
  if (!list) return std::nullopt;
  return std::move(list->items);
}

// Converts each flag to 1 or 0, polling before every element. For example, {true, false, true}
// gives {1, 0, 1} after three polls; a stop ends the conversion with the poll's error.
Result<FlagList> flags_of(const std::vector<bool>& flags, InterruptPoll& poll) {
  FlagList out;
  out.reserve(flags.size());
  for (const bool flag : flags) {
    OV_TRY(poll.step());
    out.push_back(flag ? 1 : 0);
  }
  return out;
}

// The exclusivity of `env`, `model` and `sense`, then the working environment (the model's,
// `env`, else the thread's active one) and the sense.
PyResult<BuildContext> context_of(Optional<EnvHandle>& env, Model& model, Optional<Sense> sense,
                                  Optional<Timing>& timing, Optional<double> tol) {
  // Only the model handle is passed on; the argument's metadata map is not used.
  std::optional<ModelHandle> snapshot;
  if (model) snapshot = std::move(model->model);
  return from_build(resolve_context(std::move(env), std::move(snapshot), sense, std::move(timing),
                                    tol, peek_active_environment()));
}

}  // namespace

// Unlike the static constructors, this skips context_of: no model takes part, and the arguments go
// into `SolutionParts` for the core to check. The list arguments are moved rather than copied,
// feasibility and bound lists become flag lists, and constraint rows are moved one by one.
PyResult<SolutionHandle> solution_new(
    std::vector<SampleDict> samples, Optional<ListOf<uint64_t>> counts,
    Optional<ListOf<double>> raw_energies, Optional<ListOf<double>> obj_values,
    Optional<ListOf<bool>> feasible, Optional<ListOf<DictOf<bool>>> constraints,
    Optional<DictOf<ListOf<bool>>> variables_bounds, Optional<Timing> timing, Optional<Sense> sense,
    Optional<EnvHandle> env, Optional<ListOf<Vtype>> vtypes, Optional<double> tol) {
  // The lists are converted between polls: a list of millions of flags takes a while.
  InterruptPoll poll;
  SolutionParts parts;
  parts.samples = std::move(samples);
  parts.counts = items_of(counts);
  parts.raw_energies = items_of(raw_energies);
  parts.obj_values = items_of(obj_values);
  // A stop during any conversion returns before the build, so no partial solution is made.
  if (feasible) parts.feasible = OV_TRY(as_py_result(flags_of(feasible->items, poll)));
  if (constraints) {
    // `emplace` makes the constraints present even for an empty list, giving an empty present list
    // rather than an absent one.
    auto& rows = parts.constraints.emplace();
    rows.reserve(constraints->items.size());
    for (DictOf<bool>& row : constraints->items) {
      OV_TRY(as_py_result(poll.step()));
      rows.push_back(std::move(row.entries));
    }
  }
  if (variables_bounds) {
    auto& lists = parts.variables_bounds.emplace();
    lists.reserve(variables_bounds->entries.size());
    // Each variable polls once, and then once per flag. A variable with 1000 flags costs 1001
    // polls.
    for (auto& [name, flags] : variables_bounds->entries) {
      OV_TRY(as_py_result(poll.step()));
      lists.emplace_back(std::move(name), OV_TRY(as_py_result(flags_of(flags.items, poll))));
    }
  }
  parts.timing = std::move(timing);
  parts.sense = sense;
  // Without `env` the active environment; without either the first sample names the variables.
  parts.env = env ? std::move(env) : peek_active_environment();
  parts.vtypes = items_of(vtypes);
  parts.tol = tol;
  // A build failure is raised through build_error_to_py. On success, the solution is moved into a
  // new shared handle.
  Solution solution = OV_TRY(from_build(solution_from_parts(std::move(parts))));
  return SolutionHandle::make(std::move(solution));
}

PyResult<Solution> from_dict(SampleDict data, Optional<EnvHandle> env, Model model,
                             Optional<Timing> timing, Optional<uint64_t> counts,
                             Optional<Sense> sense, Optional<double> energy, Optional<double> tol) {
  // The context comes first, so an exclusivity or environment failure is raised before any sample
  // is read.
  const BuildContext context = OV_TRY(context_of(env, model, sense, timing, tol));
  return from_build(solution_from_dict(context, data, counts, energy));
}

PyResult<Solution> from_dicts(std::vector<SampleDict> data, Optional<EnvHandle> env, Model model,
                              Optional<Timing> timing, Optional<ListOf<uint64_t>> counts,
                              Optional<Sense> sense, Optional<ListOf<double>> energies,
                              Optional<double> tol) {
  const BuildContext context = OV_TRY(context_of(env, model, sense, timing, tol));
  Solution solution =
      OV_TRY(from_build(solution_from_dicts(context, data, items_of(counts), items_of(energies))));
  // Millions of dicts, or thousands of thousands of entries, freed between polls rather than
  // all at once on return.
  InterruptPoll poll;
  // Each dict weighs 1 plus its entry count; a dict of 3 entries counts 4 steps. If a stop occurs
  // here, the built solution is dropped and the stop is raised.
  OV_TRY(as_py_result(
      polled_release(data, poll, [](const SampleDict& dict) { return 1 + dict.size(); })));
  return solution;
}

PyResult<Solution> from_arrays(SampleArrayArg data, Optional<ListOf<SampleKey>> variables,
                               Optional<EnvHandle> env, Model model, Optional<Timing> timing,
                               Optional<ListOf<uint64_t>> counts, Optional<Sense> sense,
                               Optional<ListOf<double>> energies, Optional<double> tol) {
  const BuildContext context = OV_TRY(context_of(env, model, sense, timing, tol));
  const ArrayView& array = data.array;
  // The view takes the array's data pointer, its two dimensions (rows, then columns) and its two
  // strides. The view refers to the array's own memory.
  const ArrayView2D view{static_cast<const std::byte*>(array.data()),
                         static_cast<size_t>(array.dim(0)), static_cast<size_t>(array.dim(1)),
                         array.stride(0), array.stride(1)};
  return from_build(solution_from_arrays(context, view, items_of(variables), items_of(counts),
                                         items_of(energies)));
}

PyResult<Solution> from_counts(DictOf<uint64_t> data, Optional<EnvHandle> env, Model model,
                               Optional<Timing> timing, Optional<Sense> sense,
                               std::string_view bit_order, Optional<ListOf<double>> energies,
                               Optional<ListOf<OwnedName>> var_order, Optional<double> tol) {
  const BuildContext context = OV_TRY(context_of(env, model, sense, timing, tol));
  // Names are moved out as plain strings. An absent `var_order` stays nullopt, while an empty one
  // gives a present empty list.
  std::optional<std::vector<std::string>> names;
  if (var_order) {
    names.emplace();
    names->reserve(var_order->items.size());
    for (OwnedName& name : var_order->items) names->push_back(std::move(name.text));
  }
  return from_build(
      solution_from_counts(context, data.entries, bit_order, items_of(energies), std::move(names)));
}

PyResult<Solution> from_random(uint64_t n_samples, Optional<uint64_t> seed, Optional<EnvHandle> env,
                               Model model, Optional<Sense> sense, Optional<double> tol) {
  // from_random takes no timing, so an empty one fills context_of's slot.
  Optional<Timing> no_timing;
  const BuildContext context = OV_TRY(context_of(env, model, sense, no_timing, tol));
  return from_build(solution_from_random(context, n_samples, seed));
}

// No environment or sense is resolved here. The solutions, the model snapshot if one was given,
// and `tol` go straight to the merge.
Result<Solution> from_many(ListOf<SolutionHandle> solutions, Model model, Optional<double> tol) {
  std::optional<ModelHandle> snapshot;
  if (model) snapshot = std::move(model->model);
  return merge_shared_solutions(solutions.items, snapshot, tol);
}

}  // namespace solution_members

}  // namespace ov::py
