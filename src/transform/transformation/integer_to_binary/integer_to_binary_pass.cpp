// The integer-to-binary transformation: weights, substitution and the mapping back.
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"

#include <algorithm>
#include <bit>
#include <tuple>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "transform/rewrite/sequential_substitution.hpp"

namespace ov {
namespace {

constexpr uint64_t kWidthLimit = uint64_t{1} << 62;

TranspileError failed(std::string msg) {
  return TranspileError::external(PassError::transformation("integer-to-binary", std::move(msg)));
}

// A binary's name that a variable still in the model holds.
[[gnu::cold, gnu::noinline]] TranspileError name_taken(std::string_view integer,
                                                       std::string_view binary) {
  return failed("integer-to-binary cannot expand '" + std::string(integer) + "': the name '" +
                std::string(binary) + "' is taken");
}

TranspileError backward_failed(std::string msg) {
  return TranspileError::external(
      PassError::backward(std::string(kIntegerToBinaryId), std::move(msg)));
}

// A whole bound as an integer, when it is one of 64 bits.
std::optional<int64_t> as_int64(double bound) {
  if (!(bound >= -0x1p63 && bound < 0x1p63)) return std::nullopt;
  if (bound != static_cast<double>(static_cast<int64_t>(bound))) return std::nullopt;
  return static_cast<int64_t>(bound);
}

}  // namespace

PassResult<IntegerToBinaryArtifact> IntegerToBinaryPass::apply(Model& model) {
  const IntegerExpansions expansions = OV_TRY(expand(model));
  return OV_TRY_EXTERNAL(expansions.artifact());
}

PassResult<IntegerExpansions> IntegerToBinaryPass::expand(Model& model) {
  const EnvHandle& env = model.environment;
  std::vector<uint32_t> targets;
  size_t binaries = 0;  // that the integers with usable bounds take
  size_t variables = 0;
  {
    // In index order, as the environment lists its variables: the order of the substitutions.
    // Millions of variables take a while to read.
    InterruptPoll poll;
    const auto guard = env.read();
    variables = guard->size();
    for (const auto& [idx, v] : guard->variable_map()) {
      OV_TRY_EXTERNAL(poll.step());
      if (v.vtype != Vtype::Integer) continue;
      targets.push_back(idx);
      if (!v.bounds.lower.is_finite() || !v.bounds.upper.is_finite()) continue;
      const std::optional<int64_t> lower = as_int64(v.bounds.lower.value());
      const std::optional<int64_t> upper = as_int64(v.bounds.upper.value());
      if (!lower || !upper) continue;
      const __int128 width = static_cast<__int128>(*upper) - *lower;
      if (width > 0 && width < static_cast<__int128>(kWidthLimit))
        binaries += static_cast<size_t>(std::bit_width(static_cast<uint64_t>(width)));
    }
  }
  // Room for every binary at once, between polls: growing the name index of a large environment
  // on the way would rehash it whole, with no poll.
  // A step adds variables to the environment and replaces one: tens of microseconds each.
  InterruptPoll poll(64);
  if (binaries != 0) OV_TRY_EXTERNAL(env.write()->reserve(variables + binaries, poll));
  IntegerExpansions expansions;
  if (targets.empty()) return expansions;
  expansions.names.reserve(targets.size());
  expansions.lowers.reserve(targets.size());
  expansions.widths.reserve(targets.size());

  SequentialSubstitution substitution(model, targets);
  std::vector<std::string> binary_names;
  auto replaced = [&]() -> PassStatus {
    for (const uint32_t idx : targets) {
      OV_TRY_EXTERNAL(poll.step());
      const VarRef integer(env, idx);
      std::string name = OV_TRY_EXTERNAL(integer.name());
      const Bounds bounds = OV_TRY_EXTERNAL(integer.bounds());
      if (bounds.lower.is_unbounded() || bounds.upper.is_unbounded()) {
        const char* side = bounds.lower.is_finite()   ? "upper"
                           : bounds.upper.is_finite() ? "lower"
                                                      : "lower and upper";
        return fail(failed("Integer variable '" + name + "' cannot be unbounded at " + side +
                           " for this pass."));
      }
      // The width in integers: in floating point a width above 2^53 would be rounded.
      const std::optional<int64_t> lower = as_int64(bounds.lower.value());
      const std::optional<int64_t> upper = as_int64(bounds.upper.value());
      if (!lower || !upper) {
        return fail(failed("Integer variable '" + name +
                           "' has a bound beyond the 64-bit integers, which this pass cannot "
                           "represent."));
      }
      const __int128 width = static_cast<__int128>(*upper) - *lower;
      if (width < 0) {
        std::string msg = "Integer variable '" + name + "' has the empty range [";
        append_number_text(msg, bounds.lower.value());
        msg += ", ";
        append_number_text(msg, bounds.upper.value());
        return fail(failed(std::move(msg) + "], which no value can take."));
      }
      if (width >= static_cast<__int128>(kWidthLimit)) {
        return fail(failed("Integer variable '" + name +
                           "' has a range of 2^62 or more, which this pass cannot represent."));
      }
      // Equal bounds: no binaries, the variable is its constant.
      const std::vector<uint64_t> weights =
          width > 0 ? binary_weights(static_cast<uint64_t>(width)) : std::vector<uint64_t>{};
      Expression replacement(env);
      // The slots of the binaries' names are asked for at once: their misses overlap.
      binary_names.resize(weights.size());
      {
        const auto guard = env.read();
        for (size_t j = 0; j < weights.size(); ++j) {
          binary_names[j] = name + "_b" + std::to_string(j);
          guard->prefetch_name(binary_names[j]);
        }
      }
      for (size_t j = 0; j < weights.size(); ++j) {
        const std::string& binary_name = binary_names[j];
        auto binary = Environment::add_variable(env, binary_name, Vtype::Binary, std::nullopt);
        // Replaced variables leave the environment at the end: a name one of them holds is
        // freed.
        if (!binary && binary.error().kind() == ErrorKind::VariableExists &&
            substitution.free_name(binary_name)) {
          binary = Environment::add_variable(env, binary_name, Vtype::Binary, std::nullopt);
        }
        if (!binary && binary.error().kind() == ErrorKind::VariableExists)
          return fail(name_taken(name, binary_name));
        if (!binary) return fail(TranspileError::external(std::move(binary).error()));
        replacement.linear.add_term(binary->idx(), static_cast<double>(weights[j]));
      }
      replacement.offset += static_cast<double>(*lower);
      OV_TRY_EXTERNAL(substitution.substitute(integer, replacement));
      expansions.names.push_back(std::move(name));
      expansions.lowers.push_back(*lower);
      expansions.widths.push_back(static_cast<uint64_t>(width));
    }
    return {};
  }();
  OV_TRY(end_substitution(substitution, std::move(replaced)));
  return expansions;
}

namespace {

// The mapping back of `backward`: `integer(i)` gives the i-th integer's name, its binaries (pairs
// of a name and a weight) and its constant, none when the artifact lacks it.
template <class IntegerAt>
PassResult<Solution> map_back(size_t count, IntegerAt integer, Solution solution) {
  // Every integer is read from the columns as given before any column is removed or written: a
  // binary may hold the name of an integer replaced before it in the same run, whose name the
  // run freed. Each value is L + Σ weight × binary, exact in the 64-bit mantissa of a long
  // double (every partial sum is an integer below 2^64 in magnitude) and rounded once.
  // Every walk below steps the poll: a record of a large model maps millions of columns.
  InterruptPoll poll;
  const size_t n = solution.num_samples();
  std::vector<std::pair<std::string, SampleColumn>> integers;
  integers.reserve(count);
  std::vector<long double> values;
  for (size_t k = 0; k < count; ++k) {
    const auto [name, binaries, offset] = integer(k);
    OV_TRY_EXTERNAL(poll.step(1 + n * binaries.size()));
    if (!offset) {
      return fail(
          backward_failed("No offset for variable '" + std::string(name) + "' in artifact."));
    }
    values.assign(n, static_cast<long double>(*offset));
    for (const auto& [binary, weight] : binaries) {
      const auto it = solution.samples.find(binary);
      if (it == solution.samples.end()) {
        return fail(
            backward_failed("No entry for variable '" + std::string(binary) + "' in solution."));
      }
      const auto column = it->second.values();
      for (size_t i = 0; i < n && i < column.size(); ++i) {
        values[i] += static_cast<long double>(weight) * static_cast<long double>(column[i]);
      }
    }
    SampleColumn column(ColumnKind::Integer);
    column.reserve(n);
    for (const long double v : values) {
      OV_TRY_EXTERNAL(column.push_checked(static_cast<double>(v), std::nullopt));
    }
    integers.emplace_back(std::string(name), std::move(column));
  }
  // The binary columns are removed one at a time, each freed as it goes, without shifting the
  // columns after it: no set of their names and no second map, whose millions of nodes would be
  // built and freed with no poll between. The integer columns then take the place of a
  // remaining column of their name, else follow the others in map order.
  for (size_t k = 0; k < count; ++k) {
    const auto binaries = std::get<1>(integer(k));
    OV_TRY_EXTERNAL(poll.step(1 + binaries.size()));
    for (const auto& [binary, weight] : binaries) (void)solution.samples.take(binary);
  }
  for (auto& [name, column] : integers) {
    OV_TRY_EXTERNAL(poll.step());
    samples_insert_full(solution.samples, std::move(name), std::move(column));
  }
  if (!integers.empty()) solution.samples.shrink_to_fit();
  OV_TRY_EXTERNAL(solution.aggregate(poll));
  return solution;
}

}  // namespace

PassResult<Solution> IntegerToBinaryPass::backward(const IntegerToBinaryArtifact& artifact,
                                                   Solution solution) {
  using Binaries = SmallOrderedStringMap<uint64_t>;
  return map_back(
      artifact.varmap.size(),
      [&](size_t k) {
        const auto& [name, binaries] = *artifact.varmap.nth(k);
        const auto offset = artifact.offsetmap.find(name);
        return std::tuple<std::string_view, const Binaries&, std::optional<int64_t>>(
            name, binaries,
            offset == artifact.offsetmap.end() ? std::nullopt
                                               : std::optional<int64_t>(offset->second));
      },
      std::move(solution));
}

PassResult<Solution> IntegerToBinaryPass::backward_from_lists(const IntegerToBinaryLists& lists,
                                                              Solution solution) {
  return map_back(
      lists.size(),
      [&](size_t k) {
        const IntegerToBinaryLists::Integer integer = lists[k];
        return std::tuple(integer.name, integer.binaries, integer.offset);
      },
      std::move(solution));
}

PassResult<ErasedArtifact> IntegerToBinaryPass::run(Model& model, const PassContext&) const {
  const IntegerExpansions expansions = OV_TRY(expand(model));
  Bytes data = OV_TRY_EXTERNAL(expansions.encode());
  return ErasedArtifact{std::string(kIntegerToBinaryId), std::move(data)};
}

}  // namespace ov
