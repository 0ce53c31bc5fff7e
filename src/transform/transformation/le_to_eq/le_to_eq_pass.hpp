// The le-to-eq-constraints transformation: every less-or-equal constraint made an equality with
// an integer slack variable.
#pragma once

#include <string>
#include <vector>

#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kLeToEqConstraintsId = "orvela::le-to-eq-constraints";
inline constexpr std::string_view kLeToEqConstraintsName = "le-to-eq-constraints";

struct LeToEqConstraintsArtifact {
  // The slack variables' names, in the order of their constraints.
  std::vector<std::string> slackvars;

  /// `SerLeToEqConstraintsArtifact` {1 slackvars} in the artifact envelope.
  [[nodiscard]] Result<Bytes> encode() const;
  [[nodiscard]] static Result<LeToEqConstraintsArtifact> decode(ByteView data);
};

class LeToEqConstraintsPass final : public TransformationPassInterface {
 public:
  /// Requires "orvela::min-value-for-constraint", the slacks' lower bounds.
  LeToEqConstraintsPass() : requires_{"orvela::min-value-for-constraint"} {}

  /// Each Le constraint lhs <= rhs becomes lhs − slack == 0 with an Integer slack "slack_{name}"
  /// (each character that variable names refuse replaced by '_'; the environment's fallback name
  /// when taken, and a refusal naming the constraint when that is taken too) bounded by the
  /// smallest value of lhs (its linear terms' smallest plus its constant) and by the largest
  /// whole value that meets rhs under evaluation's tolerance rule. The smallest value is taken
  /// from lhs as it is now: the min-value result must hold an entry for every Le constraint, but
  /// one that a pass run since has made stale bounds no slack. A left side that is not linear,
  /// or that takes values that are not whole, is refused, naming what it found (a coefficient, a
  /// constant or a Real variable): an integer slack would cut its feasible points away. One over
  /// Binary and Spin variables only is judged exactly, over binaries with each spin s written
  /// 2 b - 1: its coefficients and its constant there must be whole ("0.5 s + 0.5 t" is
  /// b_s + b_t - 1); any other must have whole coefficients and offset and no Real variable. So
  /// is refused a constraint whose slack range is empty under that rule, one whose smallest value
  /// overflows, and one whose rhs is no whole number (nor within the tolerance of one).
  /// Returns the slack names; a failure part-way leaves the constraints before converted.
  [[nodiscard]] static PassResult<std::vector<std::string>> apply(Model& model,
                                                                  const PassContext& context);
  /// The slack columns removed, then identical samples merged.
  [[nodiscard]] static PassResult<Solution> backward(const LeToEqConstraintsArtifact& artifact,
                                                     Solution solution);

  std::string_view id() const override { return kLeToEqConstraintsId; }
  std::string_view name() const override { return kLeToEqConstraintsName; }
  std::span<const std::string> required() const override { return requires_; }
  std::span<const std::string> invalidates() const override { return {}; }
  /// The artifact is tagged with the equality-penalty id, as stored records carry it.
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;

 private:
  std::vector<std::string> requires_;
};

}  // namespace ov
