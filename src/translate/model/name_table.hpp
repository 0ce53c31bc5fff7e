// Interned names of a text reader: ids in first-seen order, looked up by open addressing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

// Holds views: the texts of the names must outlive the table. One hash per name, no node per
// name, so interning a term's variable costs one probe in the common case.
class NameTable {
 public:
  /// The id of `name`, registered under the next id when new.
  uint32_t intern(std::string_view name);
  /// The id of `name`, or nothing.
  [[nodiscard]] std::optional<uint32_t> find(std::string_view name) const noexcept;

  size_t size() const noexcept { return names_.size(); }
  std::string_view name(uint32_t id) const noexcept { return names_[id]; }
  /// The names by id.
  const std::vector<std::string_view>& names() const noexcept { return names_; }
  /// The ids sorted by the bytes of their names (a prefix before its extensions).
  [[nodiscard]] std::vector<uint32_t> sorted_ids() const;

 private:
  void grow();

  std::vector<std::string_view> names_;
  std::vector<uint64_t> hashes_;  // by id
  std::vector<uint32_t> slots_;   // id + 1, or 0 when free; the size is a power of two
};

}  // namespace ov
