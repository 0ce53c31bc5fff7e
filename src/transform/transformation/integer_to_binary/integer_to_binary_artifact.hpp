// The artifact of integer-to-binary: each integer variable's binaries with their weights, and
// its constant.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

/// The weights for a range of width 1 <= d < 2^62: 1, 2, ..., 2^(k-1) and d − 2^k + 1 for
/// k = floor(log2 d), so that they sum to exactly d (10 gives 1, 2, 4, 3).
[[nodiscard]] std::vector<uint64_t> binary_weights(uint64_t d);

// What a run's artifact says, as the run finds it: each integer replaced, in order, with its
// constant (the lower bound) and the width of its range, whose binaries are "{name}_b0",
// "{name}_b1", ... with `binary_weights(width)` (none for width 0). A handful of allocations
// where the artifact's maps take a few per integer: a stopped run of millions frees it at once,
// and a pass manager's run writes the message from it without making the maps.
struct IntegerExpansions {
  std::vector<std::string> names;
  std::vector<int64_t> lowers;
  std::vector<uint64_t> widths;

  /// The artifact, with a poll per integer; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<IntegerToBinaryArtifact> artifact() const;
  /// The bytes `artifact().encode()` gives.
  [[nodiscard]] Result<Bytes> encode() const;
};

// The same message read for mapping a solution back: the names are views into the opened
// message and the lists are flat, so that reading and dropping it takes a handful of
// allocations where `IntegerToBinaryArtifact::decode` makes two maps per integer (a large
// model's record holds hundreds of thousands). Repeated keys resolve as there: a key keeps its
// first place and its last value.
class IntegerToBinaryLists {
 public:
  struct Binary {
    std::string_view name;
    uint64_t weight;
  };
  struct Integer {
    std::string_view name;
    std::span<const Binary> binaries;
    std::optional<int64_t> offset;  // none: the artifact holds no constant of the name
  };

  IntegerToBinaryLists(IntegerToBinaryLists&&) noexcept = default;
  IntegerToBinaryLists& operator=(IntegerToBinaryLists&&) noexcept = default;

  /// Fails as `IntegerToBinaryArtifact::decode` fails on the same bytes, and with `Interrupted`
  /// when the interrupt hook asks to stop.
  [[nodiscard]] static Result<IntegerToBinaryLists> decode(ByteView data);

  /// The integers in the order of the artifact's map.
  size_t size() const noexcept { return integers_.size(); }
  Integer operator[](size_t i) const noexcept {
    const Entry& e = integers_[i];
    return {e.name, std::span<const Binary>(binaries_).subspan(e.first, e.count), e.offset};
  }

 private:
  struct Entry {
    std::string_view name;
    size_t first;
    size_t count;
    std::optional<int64_t> offset;
  };
  IntegerToBinaryLists() = default;

  ByteBuffer message_;  // the views point into it; a move keeps its storage
  std::vector<Entry> integers_;
  std::vector<Binary> binaries_;
};

}  // namespace ov
