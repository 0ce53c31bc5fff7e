// The general solution constructor.
#include "core/solution/from_parts.hpp"

#include <span>
#include <string>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

// A name to the place of its list of values.
using NameSlots = SmallOrderedStringMap<uint32_t>;

struct Anomaly {
  size_t sample;
  std::string name;
};

[[gnu::cold]] std::unexpected<BuildError> length_fault(std::string_view parameter,
                                                       std::string_view what) {
  return value_fault(parameter, std::string(what) + " length does not match number of samples.");
}

// The variable list: the environment's variables by name in its order, else the first
// sample's keys.
Result<std::vector<std::string>> variable_list(const std::optional<EnvHandle>& env,
                                               const SampleDict& first, InterruptPoll& poll) {
  std::vector<std::string> names;
  if (env) {
    const auto e = env->read();
    names.reserve(e->size());
    for (const auto& [idx, variable] : e->variable_map()) {
      OV_TRY(poll.step());
      names.push_back(variable.name);
    }
  } else {
    names.reserve(first.size());
    for (const SampleDict::Entry& entry : first.entries()) {
      OV_TRY(poll.step());
      names.push_back(entry.name);
    }
  }
  return names;
}

Status add_typed_column(Solution& solution, const std::string& name, Vtype vtype,
                        std::span<const double> values, std::optional<double> tol) {
  switch (vtype) {
    case Vtype::Binary:
      return solution.add_binary_column(name, values, tol);
    case Vtype::Spin:
      return solution.add_spin_column(name, values, tol);
    case Vtype::Integer:
      return solution.add_integer_column(name, values, tol);
    case Vtype::Real:
      solution.add_real_column(name, values);
      return {};
    case Vtype::InvertedBinary:
      return {};  // its value follows its twin
  }
  return {};
}

}  // namespace

BuildResult<Solution> solution_from_parts(SolutionParts parts) {
  Solution solution;
  solution.sense = parts.sense.value_or(Sense::Min);
  solution.timing = std::move(parts.timing);
  const std::vector<SampleDict>& samples = parts.samples;
  if (samples.empty()) return solution;
  const size_t n = samples.size();
  const size_t width = samples.front().size();

  if (parts.vtypes && parts.vtypes->size() != width)
    return value_fault("vtypes",
                       "The number of variables does not match the number of variable types.");
  if (parts.counts && parts.counts->size() != n) return length_fault("counts", "counts");
  if (parts.raw_energies && parts.raw_energies->size() != n)
    return length_fault("raw_energies", "energies");
  if (parts.obj_values && parts.obj_values->size() != n)
    return length_fault("obj_values", "obj_values");

  // One poll for the call: a sample of millions of entries is millions of short steps.
  InterruptPoll poll;
  const std::vector<std::string> names = OV_TRY(variable_list(parts.env, samples.front(), poll));
  // Each name's list of values: its place in the list order, then the values of every list in
  // one array, grouped by list in the order given. No allocation per name: a sample of
  // millions of names is read, and its lists freed, without millions of small blocks.
  NameSlots slots;
  slots.reserve(names.size());
  for (const std::string& name : names) {
    OV_TRY(poll.step());
    slots.try_emplace(name, static_cast<uint32_t>(slots.size()));
  }
  std::vector<size_t> lengths(slots.size(), 0);
  std::vector<uint32_t> entry_slots;
  {
    size_t entries = 0;
    for (const SampleDict& sample : samples) {
      OV_TRY(poll.step());
      entries += sample.size();
    }
    entry_slots.reserve(entries);
  }

  std::optional<Anomaly> twice;
  for (size_t i = 0; i < n; ++i) {
    // A sample of many entries asks the hook as it goes; a small one counts as its size.
    const bool large = samples[i].size() >= kInterruptPollInterval;
    OV_TRY(poll.step(large ? 1 : 1 + samples[i].size()));
    if (samples[i].size() != width)
      return value_fault("samples", "samples have different lengths.");
    for (const SampleDict::Entry& entry : samples[i].entries()) {
      if (large) OV_TRY(poll.step());
      const auto slot = slots.find(entry.name);
      if (slot == slots.end()) return std::unexpected(Error::variable_not_existing(entry.name));
      size_t& length = lengths[slot->second];
      if (length > i && !twice) twice = Anomaly{i, entry.name};
      ++length;
      entry_slots.push_back(slot->second);
    }
  }
  // Where each list starts, then the values in place.
  std::vector<size_t> starts(slots.size() + 1, 0);
  for (size_t k = 0; k < slots.size(); ++k) {
    OV_TRY(poll.step());
    starts[k + 1] = starts[k] + lengths[k];
  }
  std::vector<double> values(entry_slots.size());
  {
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    size_t at = 0;
    for (const SampleDict& sample : samples) {
      OV_TRY(poll.step(1 + sample.size() / 64));
      for (const SampleDict::Entry& entry : sample.entries())
        values[next[entry_slots[at++]]++] = entry.value;
    }
  }

  // The samples are read: freed here, between polls, rather than all at once on return.
  OV_TRY(polled_release(parts.samples, poll,
                        [](const SampleDict& sample) { return 1 + sample.size(); }));

  // Each list's type: from `vtypes` paired with the variable list (a name listed again takes
  // the later type), else from the environment.
  std::vector<std::optional<Vtype>> types(slots.size());
  if (parts.vtypes) {
    const size_t paired = std::min(names.size(), parts.vtypes->size());
    for (size_t k = 0; k < paired; ++k) {
      OV_TRY(poll.step());
      types[slots.find(names[k])->second] = (*parts.vtypes)[k];
    }
  } else if (!parts.env) {
    return std::unexpected<BuildError>(NoEnvironmentFault{});
  } else {
    const auto e = parts.env->read();
    for (const auto& [name, slot] : slots) {
      OV_TRY(poll.step());
      const uint32_t idx = OV_TRY(e->index_of(name));
      types[slot] = OV_TRY(e->variable(idx))->vtype;
    }
  }

  std::optional<Anomaly> missing;
  solution.samples.reserve(slots.size());
  for (const auto& [name, slot] : slots) {
    const size_t length = lengths[slot];
    OV_TRY(poll.step(1 + length / 64));
    if (length == 0) continue;  // named by no sample: no column
    if (length != n && !missing) missing = Anomaly{0, name};
    // Beyond the given types (an environment with more variables than a sample's width).
    if (!types[slot]) types[slot] = OV_TRY(Environment::vtype_of(*parts.env, name));
    OV_TRY(add_typed_column(solution, name, *types[slot],
                            std::span<const double>(values).subspan(starts[slot], length),
                            parts.tol));
  }

  if (parts.counts) {
    solution.counts = std::move(*parts.counts);
  } else {
    OV_TRY(polled_assign(solution.counts, n, uint64_t{1}, poll));
  }
  solution.raw_energies = std::move(parts.raw_energies);
  solution.obj_values = std::move(parts.obj_values);
  solution.feasible = std::move(parts.feasible);

  if (parts.constraints) {
    if (parts.constraints->size() != n) return length_fault("constraints", "constraints");
    for (const auto& row : *parts.constraints) {
      OV_TRY(poll.step(1 + row.size()));
      for (const auto& [name, flag] : row) solution.constraints[name].push_back(flag);
    }
  }
  if (parts.variables_bounds) {
    for (size_t k = 0; k < parts.variables_bounds->size(); ++k) {
      OV_TRY(poll.step());
      auto& [name, flags] = (*parts.variables_bounds)[k];
      if (flags.size() != n)
        return value_fault("variables_bounds", "variables_bounds at index '" + std::to_string(k) +
                                                   "' length does not match number of samples.");
      solution.variable_bounds.insert_or_assign(std::move(name), std::move(flags));
    }
  }

  // Lists that would not hold one entry per sample.
  if (twice)
    return value_fault("samples", "sample at index '" + std::to_string(twice->sample) +
                                      "' gives variable '" + twice->name + "' twice.");
  if (missing)
    return value_fault("samples", "variable '" + missing->name + "' is not given in every sample.");
  if (solution.feasible && solution.feasible->size() != n)
    return length_fault("feasible", "feasible");
  if (parts.constraints) {
    for (const auto& row : *parts.constraints) {
      OV_TRY(poll.step(1 + row.size()));
      for (const auto& [name, flag] : row) {
        if (solution.constraints.at(name).size() != n)
          return value_fault("constraints",
                             "constraint '" + name + "' is not given for every sample.");
      }
    }
  }

  if (auto merged = solution.aggregate(poll); !merged) return std::unexpected(merged.error());
  return solution;
}

}  // namespace ov
