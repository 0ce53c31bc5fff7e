// Samples given by a caller: a variable named by text or by handle, and the ordered map of one
// sample's values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "core/environment/var_ref.hpp"

namespace ov {

// A variable as a caller named it: its name, or a handle whose current name stands for it.
class SampleKey {
 public:
  explicit SampleKey(std::string name) : key_(std::move(name)) {}
  explicit SampleKey(VarRef variable) : key_(std::move(variable)) {}

  bool is_name() const noexcept { return std::holds_alternative<std::string>(key_); }
  const std::string* as_name() const noexcept { return std::get_if<std::string>(&key_); }
  const VarRef* as_variable() const noexcept { return std::get_if<VarRef>(&key_); }

  /// The text, or the variable's current name (`VariableNotExisting` when it is gone).
  [[nodiscard]] Result<std::string> name() const;

  /// Names equal by text; handles equal by index and environment contents (the same handle
  /// needs no comparison); a name never equals a handle.
  friend bool operator==(const SampleKey& a, const SampleKey& b);

 private:
  std::variant<std::string, VarRef> key_;
};

// One sample: keys in the order first met, each with its value. A key equal to one held already
// replaces that one's value and keeps its place. Each entry also keeps the key's name as read at
// insertion, which is what the solution constructors match columns by.
class SampleDict {
 public:
  struct Entry {
    SampleKey key;
    std::string name;
    double value;
  };

  SampleDict() = default;
  explicit SampleDict(size_t capacity) { entries_.reserve(capacity); }

  /// Adds or replaces; fails, changing nothing, when a variable key's name cannot be read.
  [[nodiscard]] Status insert(SampleKey key, double value);

  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::span<const Entry> entries() const noexcept { return entries_; }

 private:
  // Small samples are searched in place; beyond this many entries by the hash of the name.
  static constexpr size_t kScanLimit = 32;

  /// Records the entry at `position` in `slots_`.
  void place(uint32_t position) noexcept;
  /// `slots_` of `size` slots (a power of two), every entry placed again.
  void reindex(size_t size);

  std::vector<Entry> entries_;
  // From `kScanLimit` entries on: open-addressed slots (at most half full) holding an entry's
  // position plus one, 0 when empty, probed linearly from the slot the name's hash picks. No
  // allocation per entry: millions of samples of tens of entries are built and freed quickly.
  std::vector<uint32_t> slots_;
};

}  // namespace ov
