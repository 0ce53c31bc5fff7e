// The binary-spin transformation: every variable of one two-valued type replaced by a new one
// of the other type.
#pragma once

#include <optional>
#include <string>

#include "transform/transformation/binary_spin/binary_spin_artifact.hpp"
#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kBinarySpinId = "orvela::binary-spin";

class BinarySpinPass final : public TransformationPassInterface {
 public:
  /// `vtype`: the target type, Binary or Spin (others fail when run); `prefix`: the stem of new
  /// names, "x" for Binary and "s" for Spin when absent.
  BinarySpinPass(Vtype vtype, std::optional<std::string> prefix) noexcept
      : vtype_(vtype), prefix_(std::move(prefix)) {}

  Vtype vtype() const noexcept { return vtype_; }
  const std::optional<std::string>& prefix() const noexcept { return prefix_; }

  /// Replaces every variable of the source type by a new one named "{prefix}_{name}" (or, when
  /// that name is taken, with "_" and the short id of the replaced index appended), substituting
  /// 1 − 2b for a spin or (1 − s)/2 for a binary, and (1 + s)/2 for a binary's inverted twin,
  /// which leaves with it. A failure part-way leaves the variables handled before replaced.
  [[nodiscard]] PassResult<BinarySpinArtifact> apply(Model& model) const;
  /// `apply`, giving the artifact as the lists of the names replaced.
  [[nodiscard]] PassResult<BinarySpinReplacements> replace(Model& model) const;

  /// The solution in the replaced variables: the new columns, all read as the solution gives
  /// them, removed, and each converted back under its old name (in place of a remaining column
  /// of that name, else appended). A new variable without a column, or with a column of another
  /// kind than the target type, fails: the solution would lack a variable of the model it maps
  /// back to.
  [[nodiscard]] static PassResult<Solution> backward(const BinarySpinArtifact& artifact,
                                                     Solution solution);

  std::string_view id() const override { return kBinarySpinId; }
  std::string_view name() const override { return "binary-spin"; }
  std::span<const std::string> required() const override { return {}; }
  std::span<const std::string> invalidates() const override { return {}; }
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;

 private:
  Vtype vtype_;
  std::optional<std::string> prefix_;
};

}  // namespace ov
