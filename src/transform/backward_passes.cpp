// The registry entries of the built-in transformations.
#include "transform/backward_passes.hpp"

#include "transform/artifact.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"

namespace ov {
namespace {

// An entry that checks the tag, decodes the artifact with `Artifact::decode` and maps back.
// Integer-to-binary's is read as flat lists: a record is mapped once, and its maps of maps would
// take longer to build and free than the mapping itself.
template <class Artifact>
BackwardFn decoding_entry(std::string_view tag,
                          PassResult<Solution> (*map_back)(const Artifact&, Solution)) {
  return [tag, map_back](const ErasedArtifact& erased, Solution solution) -> PassResult<Solution> {
    if (auto checked = check_artifact_tag(erased, tag); !checked) {
      return fail(std::move(checked).error());
    }
    const Artifact artifact = OV_TRY_EXTERNAL(Artifact::decode(erased.data));
    return map_back(artifact, std::move(solution));
  };
}

// An entry of a pass whose effect on solutions is nothing: the tag check alone.
BackwardFn unchanged_entry(std::string_view tag) {
  return [tag](const ErasedArtifact& erased, Solution solution) -> PassResult<Solution> {
    if (auto checked = check_artifact_tag(erased, tag); !checked) {
      return fail(std::move(checked).error());
    }
    return solution;
  };
}

}  // namespace

void register_backward_passes(const BackwardFn& python_pass_backward) {
  BackwardRegistry& registry = BackwardRegistry::instance();
  registry.add(std::string(kBinarySpinId),
               decoding_entry<BinarySpinArtifact>(kBinarySpinId, &BinarySpinPass::backward));
  registry.add(std::string(kChangeSenseId),
               decoding_entry<ChangeSenseArtifact>(kChangeSenseId, &ChangeSensePass::backward));
  registry.add(std::string(kEqualityPenaltyId), unchanged_entry(kEqualityPenaltyId));
  registry.add(std::string(kGeToLeConstraintsId), unchanged_entry(kGeToLeConstraintsId));
  registry.add(std::string(kIntegerToBinaryId),
               decoding_entry<IntegerToBinaryLists>(kIntegerToBinaryId,
                                                    &IntegerToBinaryPass::backward_from_lists));
  registry.add(std::string(kLeToEqConstraintsId),
               decoding_entry<LeToEqConstraintsArtifact>(kEqualityPenaltyId,
                                                         &LeToEqConstraintsPass::backward));
  registry.add(std::string(kReduceInvertedBinaryId), unchanged_entry(kReduceInvertedBinaryId));
  if (python_pass_backward) {
    registry.add(std::string(kPyTransformationPassAdapterId), python_pass_backward);
    registry.add(std::string(kPyCompositePassAdapterId), python_pass_backward);
  }
}

}  // namespace ov
