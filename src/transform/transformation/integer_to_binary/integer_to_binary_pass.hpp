// The integer-to-binary transformation: every bounded integer variable replaced by a weighted
// sum of new binary variables plus its lower bound.
#pragma once

#include <cstdint>
#include <vector>

#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"
#include "transpiler/pass.hpp"

namespace ov {

inline constexpr std::string_view kIntegerToBinaryId = "orvela::integer-to-binary";

class IntegerToBinaryPass final : public TransformationPassInterface {
 public:
  /// Replaces each Integer variable, in index order, by its weights times new binaries
  /// "{name}_b0", "{name}_b1", ... plus its lower bound L. A variable with equal bounds becomes
  /// the constant L. An unbounded side, an empty range (lower above upper), a range of 2^62 or
  /// more, or a bound beyond the 64-bit integers fails; variables before it stay replaced.
  /// Widths are computed in integers. A binary name held by a variable still in the model fails
  /// with "integer-to-binary cannot expand '{integer}': the name '{binary}' is taken"; the name
  /// of an integer replaced before is free and may be taken.
  [[nodiscard]] static PassResult<IntegerToBinaryArtifact> apply(Model& model);
  /// `apply`, giving the artifact as the integers replaced.
  [[nodiscard]] static PassResult<IntegerExpansions> expand(Model& model);
  /// Integer columns rebuilt from the binary ones as the solution gives them (computed exactly,
  /// rounded once); the binary columns are removed, and each integer column takes the place of
  /// a remaining column of its name or is appended. Then identical samples are merged.
  [[nodiscard]] static PassResult<Solution> backward(const IntegerToBinaryArtifact& artifact,
                                                     Solution solution);
  /// The same mapping with the artifact's lists read in place (a record's bytes, mapped once).
  [[nodiscard]] static PassResult<Solution> backward_from_lists(const IntegerToBinaryLists& lists,
                                                                Solution solution);

  std::string_view id() const override { return kIntegerToBinaryId; }
  std::string_view name() const override { return "integer-to-binary"; }
  std::span<const std::string> required() const override { return {}; }
  std::span<const std::string> invalidates() const override { return {}; }
  [[nodiscard]] PassResult<ErasedArtifact> run(Model& model,
                                               const PassContext& context) const override;
};

}  // namespace ov
