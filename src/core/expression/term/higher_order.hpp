// The higher-order store: monomials of three or more factors under their text keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/utils/node_slabs.hpp"
#include "core/utils/ordered_map.hpp"

namespace ov {

// Key of a monomial: its indices sorted ascending, repeats kept, in decimal, joined by "-"
// ([12, 3, 7] -> "3-7-12").
struct HigherOrderKey {
  /// Sorts a copy of the indices and formats it; the count is not checked.
  static std::string from_indices(std::span<const uint32_t> indices);
  /// `from_indices` of indices already ascending, written into a reused buffer.
  static void format_sorted(std::span<const uint32_t> sorted, std::string& out);
  /// The key of `idx` repeated `count` times, built in time linear in its length. The caller
  /// checks `count` against `kMaxDegree` first.
  static std::string repeated(uint32_t idx, uint64_t count);
  /// The most factors one term may hold: its key stays within 2 GiB whatever its indices (ten
  /// digits and a dash each).
  static constexpr uint64_t kMaxDegree = (uint64_t{1} << 31) / 11;
  /// The key's indices in key order. A part that is not an unsigned 32-bit decimal (an optional
  /// leading "+", then digits) panics: keys built by `from_indices` always parse.
  static std::vector<uint32_t> parse(std::string_view key);
  /// `parse` into a reused buffer (cleared first).
  static void parse_into(std::string_view key, std::vector<uint32_t>& out);
};

// `StringHash` for the higher-order store, whose keys can be long: its call operator is not
// declared noexcept, which makes libstdc++ keep each key's hash in its node (in the space the
// node's allocation block has anyway). Moving the store then reads the kept hash instead of
// hashing its first key again, and rehashing never hashes a key twice.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return StringHash{}(text); }
};

struct HigherOrder {
  // Iteration order is unspecified; no result may depend on it unless stated. The nodes come
  // from slabs of the store's own: freeing millions of terms (a stopped product's, say) leaves
  // the C allocator no millions of small blocks to merge afterwards.
  using Map = std::unordered_map<std::string, double, KeyHash, std::equal_to<>,
                                 SlabAllocator<std::pair<const std::string, double>>>;
  Map entries;

  /// The coefficient of the monomial (indices in any order), 0.0 when absent.
  double get(std::span<const uint32_t> indices) const;
  double get_by_key(std::string_view key) const;
  /// The coefficient slot of the key, inserted as 0.0 when absent. Slot references stay valid
  /// across later inserts.
  double& entry_by_key(std::string_view key);
  /// `entry_by_key` of `HigherOrderKey::from_indices`.
  double& entry(std::span<const uint32_t> indices);
  /// `entry_by_key(keys[k]) += coefficients[k]` for each k in order, for a store being filled.
  /// The map's order of iteration (which texts and the byte form show) and its buckets come out
  /// as those adds one at a time leave them, but the rehashes of its growth, each of which walks
  /// every entry with no poll (a tenth of a second at a few million), are played on a list of
  /// positions between steps of `poll`, and each entry is stored once, in buckets of the final
  /// count. The entries held are stored anew with the others, and their old nodes freed with no
  /// poll. `Interrupted` when it asks to stop, the store then holding some of the adds. With
  /// `Keys::New`, the keys are distinct and none is held: none is looked for.
  enum class Keys : bool { Any, New };
  [[nodiscard]] Status add_in_order(std::span<const std::string_view> keys,
                                    std::span<const double> coefficients, InterruptPoll& poll,
                                    Keys which = Keys::Any);
  /// Every key of either map has the same coefficient in both (0.0 when absent); `Interrupted`
  /// when the poll asks to stop.
  [[nodiscard]] Result<bool> equal(const HigherOrder& other, InterruptPoll& poll) const;
  [[nodiscard]] Result<bool> equal(const HigherOrder& other) const;
};

}  // namespace ov
