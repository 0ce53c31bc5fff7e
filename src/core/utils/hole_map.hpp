// Values under unique names in the order they were stored, with removals that cost no shift of
// the entries after them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace ov {

// A removal leaves a hole in the stored order that walks step over; the holes are squeezed out
// once they outnumber the entries. So k removals from n entries cost about n + k in all, in any
// order, where shifting the entries after each removed one cost k times n. Lookups by name are
// one probe of an open-addressed index; by position they are direct without holes and a walk
// down a Fenwick tree of the entries left (log n) with them. References and iterators do not
// outlive a store or a removal.
//
// The entries lie in one array by default, which suits small values: walks and copies run
// straight through memory. Large values grow cheaper in a deque, whose growth moves none of
// them (an array of constraints, some 250 bytes each, took almost twice as long to fill).
//
// The members are defined in hole_map_impl.hpp, which only the file that instantiates a map for
// its value type includes; its header declares the instantiation `extern`.
template <class Value, class Entries = std::vector<std::pair<std::string, Value>>>
class HoleMap {
 public:
  using value_type = std::pair<std::string, Value>;
  static_assert(std::is_same_v<typename Entries::value_type, value_type>);
  // Growing an array moves its entries; a throwing move would make it copy them instead.
  static_assert(std::is_nothrow_move_constructible_v<value_type>);

  template <bool Const>
  class Iterator {
    using Map = std::conditional_t<Const, const HoleMap, HoleMap>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HoleMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;

    Iterator() noexcept = default;
    /// A mutable iterator read as a constant one.
    template <bool OtherConst>
      requires(Const && !OtherConst)
    Iterator(const Iterator<OtherConst>& other) noexcept : map_(other.map_), slot_(other.slot_) {}

    reference operator*() const noexcept { return map_->entries_[slot_]; }
    pointer operator->() const noexcept { return &map_->entries_[slot_]; }
    /// The value; changing it keeps its name and place.
    auto& value() const noexcept { return map_->entries_[slot_].second; }

    Iterator& operator++() noexcept {
      slot_ = map_->next_live(slot_ + 1);
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
      return a.slot_ == b.slot_;
    }

   private:
    friend class HoleMap;
    friend class Iterator<!Const>;
    Iterator(Map* map, size_t slot) noexcept : map_(map), slot_(slot) {}
    Map* map_ = nullptr;
    size_t slot_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  HoleMap() = default;
  HoleMap(const HoleMap&) = default;
  HoleMap& operator=(const HoleMap&) = default;
  /// The source is left empty.
  HoleMap(HoleMap&& other) noexcept { swap(other); }
  HoleMap& operator=(HoleMap&& other) noexcept {
    HoleMap(std::move(other)).swap(*this);
    return *this;
  }
  void swap(HoleMap& other) noexcept {
    entries_.swap(other.entries_);
    live_.swap(other.live_);
    std::swap(holes_, other.holes_);
    std::swap(first_live_, other.first_live_);
    buckets_.swap(other.buckets_);
    live_counts_.swap(other.live_counts_);
  }

  size_t size() const noexcept { return entries_.size() - holes_; }
  bool empty() const noexcept { return size() == 0; }

  iterator begin() noexcept { return {this, first_live_}; }
  iterator end() noexcept { return {this, entries_.size()}; }
  const_iterator begin() const noexcept { return {this, first_live_}; }
  const_iterator end() const noexcept { return {this, entries_.size()}; }

  iterator find(std::string_view name) noexcept { return {this, slot_of(name)}; }
  const_iterator find(std::string_view name) const noexcept { return {this, slot_of(name)}; }
  bool contains(std::string_view name) const noexcept { return slot_of(name) != entries_.size(); }
  /// The value of `name`, which must be stored (an internal failure otherwise).
  const Value& at(std::string_view name) const;
  /// The entry at `position` in stored order, below `size()`.
  const value_type& nth(size_t position) const noexcept;

  /// Room for `count` entries in all, so that storing them grows neither the index nor the
  /// entries (which would move every entry).
  void reserve(size_t count);
  /// Appends the entry unless its name is stored already, which then keeps its value. The entry
  /// of the name, and whether it was added. A failed allocation leaves the map as it was.
  std::pair<iterator, bool> insert(value_type&& entry);
  /// Stores `value` under `name`: a stored name keeps its place, a new one goes last.
  std::pair<iterator, bool> insert_or_assign(std::string&& name, Value&& value);
  /// Removes the value of `name`, the others keeping their order; the value, or none.
  std::optional<Value> take(std::string_view name);
  /// Removes and drops the entry at `position` (not `end()`), the others keeping their order.
  void erase(const_iterator position);
  /// Where the next entry will be stored, for `take_back`.
  size_t mark() const noexcept { return entries_.size(); }
  /// Removes and drops the entries stored since `mark()` gave `mark`, with no removal between:
  /// taking back a run of stores. Where they are at least a third of the entries, the index is
  /// built again from the names of those that stay instead of unlinking each, so that it takes
  /// about as long as dropping them. Allocates nothing.
  void take_back(size_t mark);
  /// Gives back the room that removals left: the holes go, and the entries and the index are
  /// sized for the entries left. Costs the size of the index before; the order stays.
  void shrink_to_fit();

  /// A copy, an entry at a time with `step(value)` before each (a `Status`); the first failure
  /// of a step is returned. The index is copied, not built again.
  template <class Step>
  [[nodiscard]] static Result<HoleMap> copy_of(const HoleMap& other, Step&& step) {
    HoleMap out;
    out.reserve_entries(other.entries_.size());
    for (const value_type& entry : other.entries_) {
      OV_TRY(step(entry.second));
      out.entries_.push_back(entry);
    }
    out.holes_ = other.holes_;
    out.live_ = other.live_;
    out.first_live_ = other.first_live_;
    out.buckets_ = other.buckets_;
    out.live_counts_ = other.live_counts_;
    return out;
  }

  /// Empties the map at once, then frees its entries from the back with `step()` (a `Status`)
  /// before each: millions of entries that own blocks of their own take a while to free. The
  /// first failure of a step is returned, the entries left then freed at once.
  template <class Step>
  [[nodiscard]] Status release(Step&& step) {
    HoleMap doomed(std::move(*this));
    while (!doomed.entries_.empty()) {
      OV_TRY(step());
      doomed.entries_.pop_back();
    }
    return {};
  }

  /// The same names with equal values in the same order.
  friend bool operator==(const HoleMap& a, const HoleMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // One index slot: the entry it points to (kNone when free) and the low bits of the name's
  // hash, which place it and spare most name comparisons.
  struct Bucket {
    uint32_t slot;
    uint32_t hash;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  static uint32_t hash_of(std::string_view name) noexcept;
  /// Index slots for `count` entries: at most three quarters full, so that it stays small enough
  /// to be cached while short probe runs spare most name comparisons.
  static size_t buckets_for(size_t count) noexcept;
  size_t mask() const noexcept { return buckets_.size() - 1; }
  /// The index slot holding `name`, or the free one where it would go.
  size_t probe(std::string_view name, uint32_t hash) const noexcept;
  /// The entry of `name`, or `entries_.size()`.
  size_t slot_of(std::string_view name) const noexcept;
  /// Rebuilds the index with `count` slots (a power of two) from the stored hashes.
  void rehash(size_t count);
  /// Appends an entry whose name is not stored, given its hash and the free index slot that
  /// `probe` found for it (found again when the index grows).
  size_t append(std::string&& name, Value&& value, uint32_t hash, size_t bucket);
  /// Makes a hole of the entry that the index slot `at` points to and returns its value.
  Value take_at(size_t at);
  /// The first live entry at `slot` or after it, or `entries_.size()`.
  size_t next_live(size_t slot) const noexcept {
    while (holes_ != 0 && slot < entries_.size() && live_[slot] == 0) ++slot;
    return slot;
  }
  /// Drops the holes: entries move up, the index and the tree follow.
  void squeeze();
  /// Builds the index again from the names of the live entries below `below`, in its size.
  void reindex(size_t below) noexcept;
  /// Drops trailing holes after the last entries went, and squeezes where holes abound.
  void settle_tail();
  /// Room for `count` entries, holes included, where the container takes a reservation.
  void reserve_entries(size_t count) {
    if constexpr (requires { entries_.capacity(); }) {
      // At least doubled, so that reserving for one more entry at a time costs no more than
      // appending.
      if (count > entries_.capacity()) entries_.reserve(std::max(count, 2 * entries_.capacity()));
    }
  }

  // Stored order, holes included (a hole's name is emptied and its value moved out).
  Entries entries_;
  size_t holes_ = 0;
  // While there are holes: which entries are live; empty without holes.
  std::vector<uint8_t> live_;
  // The first live entry, or `entries_.size()`: a solution asks for its first column on every
  // count of samples.
  size_t first_live_ = 0;
  // Open addressing with linear probing, at most three quarters full; a power of two in size or
  // empty.
  std::vector<Bucket> buckets_;
  // While there are holes: a Fenwick tree (1-based) of the live flags, for lookups by
  // position; empty without holes.
  std::vector<uint32_t> live_counts_;
};

}  // namespace ov
