// Building columns from sample dictionaries.
#include "core/solution/from_dicts.hpp"

#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

// Used by make_columns when the first dictionary names a variable that has no column kind but has
// a counterpart; the error names that counterpart instead of the variable given.
[[gnu::cold]] Error inverted_named(const std::string& counterpart) {
  return Error::sample_unexpected_variable(
      "cannot set values for inverted binary variables directly. Value is determined based on "
      "it's counterpart '" +
      counterpart + "'");
}

// Message for a dictionary whose size differs from the first one's, e.g. "expected 3, is 2".
[[gnu::cold]] Error incorrect_length(size_t expected, size_t is) {
  return Error::sample_incorrect_length("expected " + std::to_string(expected) + ", is " +
                                        std::to_string(is));
}

// The columns that the first dictionary names, in the environment's order. The names are
// marked by index: a set of millions of names takes a while to free.
Status make_columns(Solution& solution, const EnvHandle& env, const SampleDict& first,
                    InterruptPoll& poll) {
  // The environment stays read-locked for the whole function, so indices, the variable map and
  // counterparts are read from one state.
  const auto e = env.read();
  std::vector<uint8_t> named;
  // One flag per index below next_idx, all zero. A name that index_of does not find is left
  // unmarked, so it gets no column, and fill later refuses it as SampleUnexpectedVariable.
  OV_TRY(polled_assign(named, e->next_idx(), uint8_t{0}, poll));
  for (const SampleDict::Entry& entry : first.entries()) {
    OV_TRY(poll.step());
    if (const Result<uint32_t> idx = e->index_of(entry.name)) named[*idx] = 1;
  }
  solution.samples.reserve(first.size());
  // Walking the variable map, not the dictionary, puts the columns in the environment's order,
  // whatever order the first dictionary lists its names in.
  for (const auto& [idx, variable] : e->variable_map()) {
    OV_TRY(poll.step());
    if (named[idx] == 0) continue;
    const std::optional<ColumnKind> kind = column_kind_of(variable.vtype);
    // A type with no column kind ends the call: with a counterpart the error names it, without one
    // it is an invalid inversion.
    if (!kind) {
      if (!variable.counterpart) return fail(Error::invalid_inversion(variable.name));
      const Variable* twin = OV_TRY(e->variable(*variable.counterpart));
      return fail(inverted_named(twin->name));
    }
    SampleColumn column(*kind);
    samples_insert_full(solution.samples, variable.name, std::move(column));
  }
  return {};
}

// The first place where a dictionary gives one column a second value: the dictionary's index and
// the name it repeated.
struct Twice {
  size_t sample;
  std::string name;
};

// Appends the dictionaries' values; `twice` notes the first dictionary that gives one column two
// values, which is reported only after every other check passed.
Status fill(Solution& solution, std::span<const SampleDict> data, std::optional<double> tol,
            bool compare_sizes, std::optional<Twice>& twice, InterruptPoll& poll) {
  const size_t width = data.front().size();
  for (auto it = solution.samples.begin(); it != solution.samples.end(); ++it) {
    OV_TRY(poll.step());
    it.value().reserve(data.size());
  }
  for (size_t i = 0; i < data.size(); ++i) {
    const SampleDict& dict = data[i];
    // A dict of many columns asks the hook as it goes; a small one counts as its size.
    const bool large = dict.size() >= kInterruptPollInterval;
    OV_TRY(poll.step(large ? 1 : 1 + dict.size()));
    // Every dictionary is compared with the first one's size. solution_from_dict passes false,
    // because there is only one dictionary to compare.
    if (compare_sizes && dict.size() != width) return fail(incorrect_length(width, dict.size()));
    for (const SampleDict::Entry& entry : dict.entries()) {
      if (large) OV_TRY(poll.step());
      // Only names from the first dictionary that the environment knows have columns, so any other
      // name ends the call here.
      auto column = solution.samples.find(entry.name);
      if (column == solution.samples.end())
        return fail(Error::sample_unexpected_variable(entry.name));
      // Before dictionary i, a column given once by each earlier dictionary holds i values. If it
      // already holds more, this dictionary gave it a value before. Example: with {a,b} then
      // {a,a}, the second a sees size 2 > 1, which records Twice{1, "a"}. Only the first such
      // place is kept.
      if (column->second.size() > i && !twice) twice = Twice{i, entry.name};
      // A value the column refuses, checked with the context's tolerance, ends the call at once,
      // ahead of any repeat that was already noted.
      OV_TRY(column.value().push_checked(entry.value, tol));
    }
  }
  return {};
}

[[gnu::cold]] std::unexpected<BuildError> named_twice(const Twice& twice) {
  return value_fault("data", "sample at index '" + std::to_string(twice.sample) +
                                 "' gives variable '" + twice.name + "' twice.");
}

}  // namespace

BuildResult<Solution> solution_from_dicts(const BuildContext& context,
                                          std::span<const SampleDict> data,
                                          std::optional<std::vector<uint64_t>> counts,
                                          std::optional<std::vector<double>> energies) {
  Solution solution = start_solution(context);
  // With no dictionaries the context's fresh solution is returned as is, without finish_solution.
  if (data.empty()) return solution;
  const size_t n = data.size();
  InterruptPoll poll;
  OV_TRY(make_columns(solution, context.env, data.front(), poll));
  std::optional<Twice> twice;
  OV_TRY(fill(solution, data, context.tol, true, twice, poll));
  // A repeat is reported only after fill has passed every value, so an unexpected name or a
  // refused value takes precedence.
  if (twice) return named_twice(*twice);
  if (counts && counts->size() != n)
    return value_fault("counts", "counts length does not match number of samples.");
  if (energies && energies->size() != n)
    return value_fault("energies", "energies length does not match number of samples.");
  if (counts) {
    solution.counts = std::move(*counts);
  } else {
    // Without counts, every sample counts once.
    OV_TRY(polled_assign(solution.counts, n, uint64_t{1}, poll));
  }
  solution.raw_energies = std::move(energies);
  return OV_TRY(finish_solution(std::move(solution), context));
}

BuildResult<Solution> solution_from_dict(const BuildContext& context, const SampleDict& data,
                                         std::optional<uint64_t> count,
                                         std::optional<double> energy) {
  Solution solution = start_solution(context);
  InterruptPoll poll;
  OV_TRY(make_columns(solution, context.env, data, poll));
  std::optional<Twice> twice;
  OV_TRY(fill(solution, std::span(&data, 1), context.tol, false, twice, poll));
  if (twice) return named_twice(*twice);
  // The single sample's count defaults to 1, and its raw energy is kept only when one is given.
  solution.counts = {count.value_or(1)};
  if (energy) solution.raw_energies = std::vector<double>{*energy};
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
