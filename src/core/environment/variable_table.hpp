// The variables of an environment by index, and the index of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/environment/variable.hpp"
#include "core/utils/large_pages.hpp"

namespace ov {

// Variables in ascending index order (the order they are added in: indices only grow), held
// in fixed blocks so that growing never copies the records nor leaves half a buffer unused.
// While the indices are 0, 1, 2, ... without gap, a record's position is its index and a lookup
// is one array access; a gap (a removed variable, a decoded environment with holes) switches to
// a position table or, when the indices are too sparse for one, a binary search.
// Names are indexed by an open-addressing table of variable indices (4 bytes a slot, at most
// three quarters full) with one byte of each name's hash beside it: a probe reads the records'
// own names only when that byte matches, so no name is stored twice and a lookup touches about
// one record.
class VariableTable {
 public:
  // One iteration item: the index and the record.
  struct Entry {
    uint32_t first;
    const Variable& second;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = Entry;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const VariableTable* table, size_t pos) noexcept : table_(table), pos_(pos) {}
    Entry operator*() const noexcept { return {table_->index_at(pos_), table_->at(pos_)}; }
    const_iterator& operator++() noexcept {
      ++pos_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++pos_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.pos_ == b.pos_;
    }

   private:
    const VariableTable* table_ = nullptr;
    size_t pos_ = 0;
  };

  VariableTable() = default;

  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, size_}; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  /// The record of `idx`, or null.
  const Variable* find(uint32_t idx) const noexcept;
  Variable* find(uint32_t idx) noexcept {
    return const_cast<Variable*>(static_cast<const VariableTable*>(this)->find(idx));
  }
  /// Lookups by index for a run of them while the table does not change: its layout is read
  /// once. A table holding every index below its size keeps each record at the position of
  /// its index, and a sparse one may keep a position table; the view finds records through
  /// either and leaves the others (null) to `find`.
  class DenseView {
   public:
    explicit DenseView(const VariableTable& table) noexcept
        : blocks_(table.blocks_.data()),
          size_(table.indices_.empty() ? table.size_ : 0),
          positions_(table.indices_.empty() ? nullptr : table.positions_.data()),
          range_(table.indices_.empty() ? 0 : table.positions_.size()),
          complete_(table.indices_.empty() || !table.positions_.empty()) {}
    const Variable* find(uint32_t idx) const noexcept {
      if (idx < size_) return &record(idx);
      if (idx < range_ && positions_[idx] != 0) return &record(positions_[idx] - 1);
      return nullptr;
    }
    /// Whether the view finds every variable of the table (null then means absent).
    bool complete() const noexcept { return complete_; }

   private:
    const Variable& record(size_t pos) const noexcept {
      return blocks_[pos >> kBlockShift][pos & (kBlock - 1)];
    }

    const std::vector<Variable>* blocks_;
    size_t size_;
    const uint32_t* positions_;  // position + 1 by index, 0 when absent
    size_t range_;
    bool complete_;
  };

  /// The index of the variable named `name`.
  std::optional<uint32_t> index_of(std::string_view name) const noexcept;
  /// Starts fetching what a lookup or an insert of `name` reads first: a loop that knows its
  /// next names overlaps their cache misses with its work. Changes nothing.
  void prefetch_name(std::string_view name) const noexcept;
  bool contains_name(std::string_view name) const noexcept { return index_of(name).has_value(); }

  /// Adds the variable under `idx`, or replaces the record `idx` holds. False, and nothing
  /// changed, when another variable holds the name. An index below the highest one is placed
  /// at its position (linear time). Strong guarantee if an allocation fails.
  bool insert(uint32_t idx, Variable&& variable);
  /// Where a new name goes in the name index: its hash and the free slot on its probe path.
  struct NameSlot {
    size_t hash;
    size_t slot;
  };
  /// Makes room in the name index for one more name (allocates; changes nothing visible), then
  /// finds the slot of `name`: none when a variable holds it. Valid until the table changes.
  std::optional<NameSlot> free_name_slot(std::string_view name);
  /// `insert` of a variable under an index the table does not hold, whose name
  /// `free_name_slot` found free at `where`: one probe of the name index where a test for the name
  /// and an insert take two. Strong guarantee if an allocation fails.
  void insert_new(uint32_t idx, Variable&& variable, NameSlot where);
  /// Removes the variable of `idx` if present, keeping the order of the others (linear time).
  void erase(uint32_t idx);
  /// Removes the variables of index `first` and above, the newest records, as taking back a
  /// batch of additions does. Unlinking a name reads its neighbours' records at random, so where
  /// the records kept are not many times those removed, the kept names are indexed anew in place.
  void erase_from(uint32_t first) noexcept;
  /// `erase` for each of `indices` (absent ones and repeats skipped) in one pass over the
  /// records, where one `erase` per index would shift the tail each time.
  void erase_all(std::span<const uint32_t> indices);
  /// What a stopped `erase_all` leaves: the table as it was, or an empty table, for one that is
  /// dropped after the stop (putting millions of records back would only delay that).
  enum class OnStop : uint8_t { kRestore, kClear };
  /// `erase_all` with a step of `poll` per record and per index, for removals from tables of
  /// millions: the index lists are built anew beside the old ones and the records move by swaps,
  /// so `Interrupted` leaves the table as `on_stop` says. Each record of `unlinked` that stays
  /// loses its counterpart. Time linear in the table, whatever the number removed.
  [[nodiscard]] Status erase_all(std::span<const uint32_t> indices,
                                 std::span<const uint32_t> unlinked, InterruptPoll& poll,
                                 OnStop on_stop = OnStop::kRestore);
  /// Room for `count` variables in all, so that adding them does not fail halfway for lack of
  /// memory in the name table.
  void reserve(size_t count);
  /// `reserve` stepping `poll` per name moved into a larger name index (millions of names take
  /// a while to rehash); `Interrupted` when it asks to stop, the table as it was.
  [[nodiscard]] Status reserve(size_t count, InterruptPoll& poll);

  /// Bytes held by the table (records, block list, index lists and name slots).
  size_t memory_bytes() const noexcept;

  /// What the copy constructor makes, a block of records at a time with a step of `poll` before
  /// each (millions of records take a while to copy); `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<VariableTable> copy_of(const VariableTable& other,
                                                     InterruptPoll& poll);

  friend bool operator==(const VariableTable& a, const VariableTable& b);
  /// `a == b` stepping `poll` per record compared; `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<bool> equal(const VariableTable& a, const VariableTable& b,
                                          InterruptPoll& poll);

 private:
  static constexpr size_t kBlockShift = 10;
  static constexpr size_t kBlock = size_t{1} << kBlockShift;

  const Variable& at(size_t pos) const noexcept {
    return blocks_[pos >> kBlockShift][pos & (kBlock - 1)];
  }
  Variable& at(size_t pos) noexcept { return blocks_[pos >> kBlockShift][pos & (kBlock - 1)]; }
  uint32_t index_at(size_t pos) const noexcept {
    return indices_.empty() ? static_cast<uint32_t>(pos) : indices_[pos];
  }
  /// The position of `idx`, or `size_` when absent.
  size_t position_of(uint32_t idx) const noexcept;
  /// Makes room for one more record at the end (allocates; changes nothing visible).
  void grow_blocks();
  /// Switches to explicit indices (allocates; changes nothing visible).
  void make_sparse();
  void rebuild_positions();
  /// The tag of a hash: never 0, which marks a free slot.
  static uint8_t tag_of(size_t hash) noexcept { return static_cast<uint8_t>((hash >> 56) | 1); }
  /// The slot holding `name`, or the first free slot on its probe path.
  size_t probe(std::string_view name, size_t hash) const noexcept;
  // The name index and the position table, probed at random: on large pages when large.
  using IndexArray = std::vector<uint32_t, LargePageAllocator<uint32_t>>;
  using TagArray = std::vector<uint8_t, LargePageAllocator<uint8_t>>;

  void grow_names(size_t count);
  [[nodiscard]] Status grow_names(size_t count, InterruptPoll& poll);
  // What a removal makes of a record, by position.
  enum Mark : uint8_t { kStays, kGone, kUnlinked };
  /// Fills `slots` and `tags` as a name index of `capacity` slots (a power of two) for the
  /// records not marked `kGone` in `marks` (every record when null), stepping `poll` per record.
  [[nodiscard]] Status index_names(size_t capacity, const uint8_t* marks, IndexArray& slots,
                                   TagArray& tags, InterruptPoll& poll) const;
  void unlink_name(size_t slot) noexcept;

  // Every block but the last holds exactly kBlock records; the first grows like a vector until
  // it is full, later ones are reserved whole.
  std::vector<std::vector<Variable>> blocks_;
  size_t size_ = 0;
  std::vector<uint32_t> indices_;  // empty while position == index
  IndexArray positions_;  // sparse mode: index -> position + 1 (0: absent), if dense enough
  IndexArray slots_;      // variable indices by name hash
  TagArray tags_;         // per slot: 0 when free, else the name's hash tag
};

}  // namespace ov
