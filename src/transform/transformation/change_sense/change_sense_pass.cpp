// The change-sense transformation and its artifact.
#include "transform/transformation/change_sense/change_sense_pass.hpp"

#include "transform/artifact.hpp"

namespace ov {

Result<Bytes> ChangeSenseArtifact::encode() const {
  return seal_artifact(encode_message([&](auto& out) { out.boolean(1, did_change); }));
}

Result<ChangeSenseArtifact> ChangeSenseArtifact::decode(ByteView data) {
  const BlobPayload opened = OV_TRY(open_artifact(data));
  const ByteView message = opened.data;
  ChangeSenseArtifact artifact;
  // One flag, but a hostile message may repeat it a billion times.
  InterruptPoll poll;
  // Each occurrence of field 1 overwrites `did_change`, so when the flag is repeated the last
  // value decides; wire errors are gathered in the lambda and converted once below.
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message, kRecursionLimit, &poll);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      if (k.field == 1) {
        OV_WIRE_FIELD(r.boolean(k, artifact.did_change), "SerChangeSenseArtifact", "did_change");
      } else {
        // Unknown fields are skipped rather than refused.
        OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  return artifact;
}

PassResult<ChangeSenseArtifact> ChangeSensePass::apply(Sense sense, Model& model) {
  // The sense already matches, so nothing changes and the artifact records `false`; `backward`
  // then returns the solution as it is.
  if (model.sense == sense) return ChangeSenseArtifact{false};
  // An objective of millions of terms takes a while to negate.
  InterruptPoll poll;
  // The objective is negated before the sense is set, so a stop here leaves the old sense on a
  // partly negated objective.
  OV_TRY_EXTERNAL(model.objective.scale(-1.0, poll, Expression::OnFailure::Drop));
  model.sense = sense;
  return ChangeSenseArtifact{true};
}

PassResult<Solution> ChangeSensePass::backward(const ChangeSenseArtifact& artifact,
                                               Solution solution) {
  if (!artifact.did_change) return solution;
  if (solution.obj_values) {
    // For example, a maximised objective worth 5 is minimised as −5, and is turned back into 5
    // here.
    for (double& v : *solution.obj_values) v = -v;
  }
  // The artifact stores only whether a change happened, so the solution's own sense is flipped.
  solution.sense = solution.sense == Sense::Min ? Sense::Max : Sense::Min;
  return solution;
}

PassResult<ErasedArtifact> ChangeSensePass::run(Model& model, const PassContext&) const {
  const ChangeSenseArtifact artifact = OV_TRY(apply(sense_, model));
  Bytes data = OV_TRY_EXTERNAL(artifact.encode());
  return ErasedArtifact{std::string(kChangeSenseId), std::move(data)};
}

}  // namespace ov
