// The variables of a read-locked environment by index, for the writers' lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "core/environment/environment.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

// Built once per write under the environment's read lock, which must outlive the table. The
// names are also packed back to back: the terms of a large model visit variables in any order,
// and a small packed table stays in cache where the variables' own records do not.
class VariableLookup {
 public:
  /// Steps `poll` per variable (an environment of millions takes a while); `Interrupted` when it
  /// asks to stop.
  [[nodiscard]] static Result<VariableLookup> make(const Environment& env, InterruptPoll& poll) {
    VariableLookup table;
    OV_TRY(polled_assign(table.by_index_, env.next_idx(), static_cast<const Variable*>(nullptr),
                         poll));
    OV_TRY(polled_assign(table.spans_, table.by_index_.size(), Span{0, kMissing}, poll));
    size_t bytes = 0;
    for (const auto& [idx, variable] : env.variable_map()) {
      OV_TRY(poll.step());
      bytes += variable.name.size();
    }
    table.names_.reserve(bytes);
    for (const auto& [idx, variable] : env.variable_map()) {
      OV_TRY(poll.step(1 + variable.name.size() / 64));
      if (idx >= table.by_index_.size()) continue;
      table.by_index_[idx] = &variable;
      table.spans_[idx] = Span{table.names_.size(), static_cast<uint32_t>(variable.name.size())};
      table.names_ += variable.name;
    }
    return table;
  }

  /// The variable of `idx`; `VariableNotExisting` with the index when the environment has none.
  [[nodiscard]] Result<const Variable*> get(uint32_t idx) const {
    const Variable* v = idx < by_index_.size() ? by_index_[idx] : nullptr;
    if (v == nullptr) [[unlikely]]
      return fail(missing(idx));
    return v;
  }
  /// The name of `idx`, failing as `get` does.
  [[nodiscard]] Result<std::string_view> name(uint32_t idx) const {
    if (idx >= spans_.size() || spans_[idx].length == kMissing) [[unlikely]]
      return fail(missing(idx));
    return std::string_view(names_).substr(spans_[idx].offset, spans_[idx].length);
  }
  /// One past the highest index the environment handed out.
  size_t size() const noexcept { return by_index_.size(); }

 private:
  VariableLookup() = default;

  static constexpr uint32_t kMissing = UINT32_MAX;
  struct Span {
    size_t offset;
    uint32_t length;
  };
  [[gnu::cold]] static Error missing(uint32_t idx) {
    return Error::variable_not_existing(std::to_string(idx));
  }

  std::vector<const Variable*> by_index_;
  std::vector<Span> spans_;
  std::string names_;
};

}  // namespace ov
