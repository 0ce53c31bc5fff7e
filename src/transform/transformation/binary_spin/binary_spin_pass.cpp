// The binary-spin transformation: planning, substitution and the mapping back.
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"

#include <algorithm>

#include "base/interrupt.hpp"
#include "core/utils/sqids.hpp"
#include "transform/rewrite/sequential_substitution.hpp"

namespace ov {
namespace {

TranspileError failed(std::string msg) {
  return TranspileError::external(PassError::transformation("binary-spin", std::move(msg)));
}

TranspileError backward_failed(std::string msg) {
  return TranspileError::external(PassError::backward(std::string(kBinarySpinId), std::move(msg)));
}

std::optional<ColumnKind> kind_of_target(Vtype old_vtype) {
  if (old_vtype == Vtype::Binary) return ColumnKind::Spin;
  if (old_vtype == Vtype::Spin) return ColumnKind::Binary;
  return std::nullopt;
}

// Spin s to binary (1 − s)/2, binary b to spin 1 − 2b.
SampleColumn converted(const SampleColumn& column) {
  std::vector<double> values;
  values.reserve(column.size());
  if (column.kind() == ColumnKind::Spin) {
    for (size_t i = 0; i < column.size(); ++i) values.push_back((1 - column.get(i).spin) / 2);
    return SampleColumn(ColumnKind::Binary, std::move(values));
  }
  for (size_t i = 0; i < column.size(); ++i) values.push_back(1 - 2 * column.get(i).binary);
  return SampleColumn(ColumnKind::Spin, std::move(values));
}

}  // namespace

PassResult<BinarySpinArtifact> BinarySpinPass::apply(Model& model) const {
  const BinarySpinReplacements replaced = OV_TRY(replace(model));
  return OV_TRY_EXTERNAL(replaced.artifact());
}

PassResult<BinarySpinReplacements> BinarySpinPass::replace(Model& model) const {
  Vtype source;
  std::string_view default_prefix;
  switch (vtype_) {
    case Vtype::Binary:
      source = Vtype::Spin;
      default_prefix = "x";
      break;
    case Vtype::Spin:
      source = Vtype::Binary;
      default_prefix = "s";
      break;
    default:
      return fail(TranspileError::external(Error::transformation(
          "BinarySpinPass: unsupported target vtype '" + std::string(vtype_name(vtype_)) + "'")));
  }
  const std::string_view prefix = prefix_ ? std::string_view(*prefix_) : default_prefix;

  BinarySpinReplacements plan;
  plan.old_vtype = source;
  plan.new_vtype = vtype_;
  // In order of replacement: each replaced binary variable's inverted twin (if any) just before
  // it, so that the twin is rewritten in the same new spin and nothing is left reading a removed
  // variable.
  std::vector<uint32_t> targets;
  std::vector<uint32_t> replaced;              // per entry of the plan
  std::vector<std::optional<uint32_t>> twins;  // per entry of the plan
  {
    const auto env = model.environment.read();
    // Millions of names take a second to form and look up.
    InterruptPoll poll;
    for (const auto& [idx, v] : env->variable_map()) {
      OV_TRY_EXTERNAL(poll.step());
      if (v.vtype != source) continue;
      std::string name(prefix);
      name += '_';
      name += v.name;
      std::optional<uint32_t> twin;
      if (v.counterpart && env->find(*v.counterpart)) twin = v.counterpart;
      if (twin) targets.push_back(*twin);
      targets.push_back(idx);
      twins.push_back(twin);
      replaced.push_back(idx);
      plan.old_names.push_back(v.name);
      plan.new_names.push_back(std::move(name));
    }
    // A name taken already gets the short id of the replaced index. The names are looked up
    // well after their slots are asked for, so that the misses of many overlap.
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < plan.new_names.size(); ++k) {
      OV_TRY_EXTERNAL(poll.step());
      if (k + kAhead < plan.new_names.size()) env->prefetch_name(plan.new_names[k + kAhead]);
      if (env->index_of(plan.new_names[k])) {
        plan.new_names[k] += '_';
        plan.new_names[k] += sqids_encode(uint64_t{replaced[k]});
      }
    }
  }
  if (targets.empty()) return plan;
  {
    // Room for every new variable at once, between polls: growing the name index of a large
    // environment on the way would rehash it whole, with no poll.
    InterruptPoll poll;
    auto env = model.environment.write();
    OV_TRY_EXTERNAL(env->reserve(env->size() + plan.new_names.size(), poll));
  }

  SequentialSubstitution substitution(model, targets);
  auto steps = [&]() -> PassStatus {
    for (size_t k = 0; k < plan.new_names.size(); ++k) {
      const std::string& new_name = plan.new_names[k];
      if (k + 1 < plan.new_names.size())
        model.environment.read()->prefetch_name(plan.new_names[k + 1]);
      const VarRef old_var(model.environment, replaced[k]);
      auto added = Environment::add_variable(model.environment, new_name, vtype_, std::nullopt);
      // Replaced variables leave the environment at the end: a name one of them holds is freed.
      if (!added && added.error().kind() == ErrorKind::VariableExists &&
          substitution.free_name(new_name)) {
        added = Environment::add_variable(model.environment, new_name, vtype_, std::nullopt);
      }
      if (!added) {
        return fail(failed("binary-spin insert ('" + new_name + "'): " + added.error().display()));
      }
      const auto substitute = [&](const VarRef& target, double scale, double offset) -> PassStatus {
        Expression replacement = OV_TRY_EXTERNAL(added->mul_scalar(scale));
        replacement.offset += offset;
        if (auto done = substitution.substitute(target, replacement); !done) {
          if (done.error().kind() == ErrorKind::Interrupted) {
            return fail(TranspileError::external(std::move(done).error()));
          }
          return fail(failed("binary-spin substitute: " + done.error().display()));
        }
        return {};
      };
      // Only a binary variable has a twin: ~b = 1 - b = (1 + s)/2.
      if (twins[k]) OV_TRY(substitute(VarRef(model.environment, *twins[k]), 0.5, 0.5));
      if (vtype_ == Vtype::Spin) {
        OV_TRY(substitute(old_var, -0.5, 0.5));
      } else {
        OV_TRY(substitute(old_var, -2.0, 1.0));
      }
    }
    return {};
  }();
  OV_TRY(end_substitution(substitution, std::move(steps)));
  return plan;
}

PassResult<Solution> BinarySpinPass::backward(const BinarySpinArtifact& artifact,
                                              Solution solution) {
  if (artifact.map.empty()) return solution;
  const std::optional<ColumnKind> expected = kind_of_target(artifact.old_vtype);
  if (!expected) {
    return fail(backward_failed("unsupported old vtype '" +
                                std::string(vtype_name(artifact.old_vtype)) + "'"));
  }
  // Every walk below steps the poll: a record of a large model maps millions of columns.
  InterruptPoll poll;
  // Every new variable's column must be there, of the target type, and is read before any column
  // is removed or written: a new variable may hold the name of one replaced before it in the same
  // run.
  std::vector<SampleColumn> columns;
  columns.reserve(artifact.map.size());
  for (const auto& [old_name, new_name] : artifact.map) {
    OV_TRY_EXTERNAL(poll.step(1 + solution.num_samples()));
    const auto it = solution.samples.find(new_name);
    if (it == solution.samples.end()) {
      return fail(backward_failed("No entry for variable '" + new_name + "' in solution."));
    }
    if (it->second.kind() != *expected) {
      return fail(backward_failed("Variable '" + new_name + "' in solution is " +
                                  std::string(column_kind_name(it->second.kind())) + ", expected " +
                                  std::string(column_kind_name(*expected)) + "."));
    }
    columns.push_back(converted(it->second));
  }

  // The new columns are removed one at a time without shifting the columns after them (no set of
  // their names, no second map); the old columns then take the place of a remaining column of
  // their name, else follow the others in map order.
  for (const auto& [old_name, new_name] : artifact.map) {
    OV_TRY_EXTERNAL(poll.step());
    (void)solution.samples.take(new_name);
  }
  size_t k = 0;
  for (const auto& [old_name, new_name] : artifact.map) {
    OV_TRY_EXTERNAL(poll.step());
    samples_insert_full(solution.samples, old_name, std::move(columns[k++]));
  }
  solution.samples.shrink_to_fit();
  return solution;
}

PassResult<ErasedArtifact> BinarySpinPass::run(Model& model, const PassContext&) const {
  const BinarySpinReplacements replaced = OV_TRY(replace(model));
  Bytes data = OV_TRY_EXTERNAL(replaced.encode());
  return ErasedArtifact{std::string(kBinarySpinId), std::move(data)};
}

}  // namespace ov
