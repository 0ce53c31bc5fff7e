// The artifact of binary-spin: which new variable stands for which replaced one.
#pragma once

#include <string>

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

}  // namespace ov
