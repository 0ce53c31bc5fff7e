// The reduce-inverted-binary transformation.
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"

#include "base/interrupt.hpp"
#include "transform/rewrite/sequential_substitution.hpp"

namespace ov {

PassStatus ReduceInvertedBinaryPass::apply(Model& model) {
  const EnvHandle& env = model.environment;
  // In index order, as the environment lists its variables: the order of the substitutions.
  std::vector<uint32_t> targets;
  std::vector<uint32_t> twins;
  {
    // Millions of variables take a while to read.
    InterruptPoll poll;
    // The read guard lives only in this block, so it is released before the substitution below
    // changes the model.
    const auto guard = env.read();
    for (const auto& [idx, v] : guard->variable_map()) {
      OV_TRY_EXTERNAL(poll.step());
      if (v.vtype != Vtype::InvertedBinary) continue;
      // Checked while collecting, so a variable without a twin fails before any substitution
      // starts.
      if (!v.counterpart) return fail(TranspileError::external(Error::invalid_inversion(v.name)));
      targets.push_back(idx);
      twins.push_back(*v.counterpart);
    }
  }
  // With no inverted binaries the model is left as it is.
  if (targets.empty()) return {};

  SequentialSubstitution substitution(model, targets);
  auto replaced = [&]() -> PassStatus {
    for (size_t k = 0; k < targets.size(); ++k) {
      // Builds 1 − twin as the negated twin plus one: twin 1 gives 0, twin 0 gives 1.
      Expression replacement = OV_TRY_EXTERNAL(VarRef(env, twins[k]).neg());
      replacement.offset += 1.0;
      OV_TRY_EXTERNAL(substitution.substitute(VarRef(env, targets[k]), replacement));
    }
    return {};
  }();
  // The loop's status, failed or not, goes to end_substitution together with the substitution.
  return end_substitution(substitution, std::move(replaced));
}

PassResult<ErasedArtifact> ReduceInvertedBinaryPass::run(Model& model, const PassContext&) const {
  if (auto applied = apply(model); !applied) return fail(std::move(applied).error());
  // The artifact carries the pass id and empty data.
  return ErasedArtifact{std::string(kReduceInvertedBinaryId), {}};
}

}  // namespace ov
