// The artifact of integer-to-binary: each integer variable's binaries with their weights, and
// its constant.
#pragma once

#include <cstdint>
#include <string>

#include "core/utils/ordered_map.hpp"
#include "serializer/envelope.hpp"

namespace ov {

struct IntegerToBinaryArtifact {
  // Integer name to (binary name to weight); the order is the order of replacement, not part of
  // the format.
  OrderedStringMap<SmallOrderedStringMap<uint64_t>> varmap;
  // Integer name to its constant, the lower bound.
  OrderedStringMap<int64_t> offsetmap;

  /// `SerIntegerToBinaryArtifact` {1 varmap_keys, 2 varmap_vals (`SerVarMapEntry` {1 keys,
  /// 2 vals packed}), 3 offsetmap_keys (nested messages holding the name in field 1),
  /// 4 offsetmap_vals packed} in the artifact envelope.
  [[nodiscard]] Result<Bytes> encode() const;
  /// Lists paired up to the shorter one; a repeated key keeps its last value; repeated numbers
  /// read packed or one by one.
  [[nodiscard]] static Result<IntegerToBinaryArtifact> decode(ByteView data);

  friend bool operator==(const IntegerToBinaryArtifact&, const IntegerToBinaryArtifact&) = default;
};

}  // namespace ov
