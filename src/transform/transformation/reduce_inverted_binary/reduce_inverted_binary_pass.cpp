// The reduce-inverted-binary transformation.
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"

#include <algorithm>

#include "transform/rewrite/sequential_substitution.hpp"

namespace ov {

PassStatus ReduceInvertedBinaryPass::apply(Model& model) {
  const EnvHandle& env = model.environment;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (inverted, twin)
  {
    const auto guard = env.read();
    for (const auto& [idx, v] : guard->variable_map()) {
      if (v.vtype != Vtype::InvertedBinary) continue;
      if (!v.counterpart) return fail(TranspileError::external(Error::invalid_inversion(v.name)));
      pairs.emplace_back(idx, *v.counterpart);
    }
  }
  if (pairs.empty()) return {};
  std::sort(pairs.begin(), pairs.end());
  std::vector<uint32_t> targets;
  targets.reserve(pairs.size());
  for (const auto& [inverted, twin] : pairs) targets.push_back(inverted);

  SequentialSubstitution substitution(model, targets);
  auto replaced = [&]() -> PassStatus {
    for (const auto& [inverted, twin] : pairs) {
      Expression replacement = OV_TRY_EXTERNAL(VarRef(env, twin).neg());
      replacement.offset += 1.0;
      OV_TRY_EXTERNAL(substitution.substitute(VarRef(env, inverted), replacement));
    }
    return {};
  }();
  return end_substitution(substitution, std::move(replaced));
}

PassResult<ErasedArtifact> ReduceInvertedBinaryPass::run(Model& model, const PassContext&) const {
  if (auto applied = apply(model); !applied) return fail(std::move(applied).error());
  return ErasedArtifact{std::string(kReduceInvertedBinaryId), {}};
}

}  // namespace ov
