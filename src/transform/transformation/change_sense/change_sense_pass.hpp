// The change-sense transformation: the objective negated when the model's sense has to change.
#pragma once

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kChangeSenseId = "orvela::change-sense";

struct ChangeSenseArtifact {
  bool did_change = false;

  /// `SerChangeSenseArtifact` {1 did_change} in the artifact envelope.
  [[nodiscard]] Result<Bytes> encode() const;
  /// Field 1 as a varint, any value but 0 meaning true; absent means false.
  [[nodiscard]] static Result<ChangeSenseArtifact> decode(ByteView data);
};

class ChangeSensePass final : public TransformationPassInterface {
 public:
  /// Invalidates "orvela::specs", whose sense the run may change.
  explicit ChangeSensePass(Sense sense) : sense_(sense), invalidates_{"orvela::specs"} {}

  Sense sense() const noexcept { return sense_; }

  /// Negates the objective and sets the sense when the model's sense differs from `sense`;
  /// constraints stay as they are. Stopped (`Interrupted`), it leaves the objective partly
  /// negated, for a model to drop.
  [[nodiscard]] static PassResult<ChangeSenseArtifact> apply(Sense sense, Model& model);
  /// After a change: objective values negated (when present) and the sense flipped.
  [[nodiscard]] static PassResult<Solution> backward(const ChangeSenseArtifact& artifact,
                                                     Solution solution);

  std::string_view id() const override { return kChangeSenseId; }
  std::string_view name() const override { return "change-sense"; }
  std::span<const std::string> required() const override { return {}; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;

 private:
  Sense sense_;
  std::vector<std::string> invalidates_;
};

}  // namespace ov
