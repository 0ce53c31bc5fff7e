// The artifact of binary-spin: which new variable stands for which replaced one.
#pragma once

#include <string>
#include <vector>

#include "core/environment/vtype.hpp"
#include "core/utils/ordered_map.hpp"
#include "serializer/envelope.hpp"

namespace ov {

struct BinarySpinArtifact {
  // Replaced variable's name to its new variable's name. The order is the order of replacement;
  // it is not part of the format (readers take any order).
  OrderedStringMap<std::string> map;
  Vtype old_vtype = Vtype::Spin;
  Vtype new_vtype = Vtype::Binary;

  /// `SerBinSpinArtifact` {1 keys, 2 vals, 3 old_vtype, 4 new_vtype} in the artifact envelope.
  [[nodiscard]] Result<Bytes> encode() const;
  /// Pairs keys and values up to the shorter list (a repeated key keeps its last value); type
  /// texts other than the five fail with "Matching variant not found".
  [[nodiscard]] static Result<BinarySpinArtifact> decode(ByteView data);

  friend bool operator==(const BinarySpinArtifact&, const BinarySpinArtifact&) = default;
};

// What a run's artifact says, as the run finds it: the names of the variables replaced and of
// their new ones, in the order of replacement. Two lists where the artifact's map hashes every
// name: a pass manager's run writes the message from them without making the map.
struct BinarySpinReplacements {
  std::vector<std::string> old_names;
  std::vector<std::string> new_names;
  Vtype old_vtype = Vtype::Spin;
  Vtype new_vtype = Vtype::Binary;

  /// The artifact, with a poll per name; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<BinarySpinArtifact> artifact() const;
  /// The bytes `artifact().encode()` gives.
  [[nodiscard]] Result<Bytes> encode() const;
};

}  // namespace ov
