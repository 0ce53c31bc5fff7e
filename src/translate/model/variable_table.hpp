// The variables of a read-locked environment by index, for the writers' lookups.
#pragma once

#include <string>
#include <vector>

#include "core/environment/environment.hpp"

namespace ov {

// Built once per write under the environment's read lock, which must outlive the table.
class VariableTable {
 public:
  explicit VariableTable(const Environment& env) : by_index_(env.next_idx(), nullptr) {
    for (const auto& [idx, variable] : env.variable_map()) {
      if (idx < by_index_.size()) by_index_[idx] = &variable;
    }
  }
  /// The variable of `idx`; `VariableNotExisting` with the index when the environment has none.
  [[nodiscard]] Result<const Variable*> get(uint32_t idx) const {
    const Variable* v = idx < by_index_.size() ? by_index_[idx] : nullptr;
    if (v == nullptr) [[unlikely]] return fail(Error::variable_not_existing(std::to_string(idx)));
    return v;
  }
  /// One past the highest index the environment handed out.
  size_t size() const noexcept { return by_index_.size(); }

 private:
  std::vector<const Variable*> by_index_;
};

}  // namespace ov
