// The general solution constructor: samples with everything a solution holds, given outright.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/environment/environment.hpp"
#include "core/solution/build_error.hpp"
#include "core/solution/sample_key.hpp"
#include "core/solution/solution.hpp"

namespace ov {

// The constructor's arguments as the binding layer converted them; none stands for None.
struct SolutionParts {
  std::vector<SampleDict> samples;
  std::optional<std::vector<uint64_t>> counts;
  std::optional<std::vector<double>> raw_energies;
  std::optional<std::vector<double>> obj_values;
  std::optional<FlagList> feasible;
  // Per sample, each constraint's name and flag in the dict's order.
  std::optional<std::vector<std::vector<std::pair<std::string, bool>>>> constraints;
  std::optional<std::vector<std::pair<std::string, FlagList>>> variables_bounds;
  std::optional<Timing> timing;
  std::optional<Sense> sense;
  // `env`, else the calling thread's active environment; none when there is neither.
  std::optional<EnvHandle> env;
  std::optional<std::vector<Vtype>> vtypes;
  std::optional<double> tol;
};

/// Builds the solution, evaluating nothing. No sample: no columns, empty counts, the sense and
/// timing, nothing else looked at. Otherwise, in this order, refused with `ValueFault` unless
/// noted: `vtypes` not as long as the first sample; counts, raw energies, objective values of
/// another length than the samples; a sample of another width ("samples have different
/// lengths."); a key naming no variable of the variable list (`VariableNotExisting`): the
/// environment's variables in its order, or without one the first sample's keys; no
/// environment and no `vtypes` (`NoEnvironmentFault`); a value its column refuses (the checked
/// append with `tol`); constraints of another length; a bound list of another length. Then the
/// refusals that keep one entry per sample: a sample naming a variable twice, a variable named
/// in some samples only, feasibility flags of another length, a constraint named in some samples
/// only. Types come from `vtypes` paired with the variable list, else (and beyond the pairing)
/// from the environment. A variable that no sample names, or an inverted binary, gets no column.
/// Identical samples are merged last.
[[nodiscard]] BuildResult<Solution> solution_from_parts(SolutionParts parts);

}  // namespace ov
