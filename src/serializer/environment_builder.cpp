// Working maps of the environment readers.
#include "serializer/environment_builder.hpp"

#include <algorithm>

#include "core/utils/debug_text.hpp"
#include "core/utils/panic.hpp"
#include "core/utils/uuid.hpp"

namespace ov {

EnvironmentBuilder::EnvironmentBuilder(size_t expected) {
  variables_.reserve(expected);
  positions_.reserve(expected);
  names_.reserve(expected);
}

Status EnvironmentBuilder::add(uint32_t idx, Variable variable) {
  if (positions_.contains(idx)) [[unlikely]]
    return fail(Error::decoding("repeated variable index " + std::to_string(idx)));
  if (names_.contains(variable.name)) [[unlikely]] {
    std::string text = "repeated variable name ";
    append_debug_quoted(text, variable.name);
    return fail(Error::decoding(std::move(text)));
  }
  names_.emplace(variable.name, idx);
  positions_.emplace(idx, variables_.size());
  variables_.emplace_back(idx, std::move(variable));
  return {};
}

Variable* EnvironmentBuilder::find(uint32_t idx) {
  const auto it = positions_.find(idx);
  return it == positions_.end() ? nullptr : &variables_[it->second].second;
}

std::optional<uint32_t> EnvironmentBuilder::index_of(const std::string& name) const {
  const auto it = names_.find(name);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

Result<Environment> EnvironmentBuilder::finish(std::optional<uint32_t> stored_next) && {
  std::sort(variables_.begin(), variables_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  uint32_t next = 0;
  if (!variables_.empty()) {
    const uint32_t largest = variables_.back().first;
    // Index 2^32 - 1 leaves no index for the next variable.
    if (largest == UINT32_MAX) [[unlikely]]
      return fail(Error::decoding("variable index " + std::to_string(largest) +
                                  " leaves no next index"));
    next = largest + 1;
  }
  if (stored_next && *stored_next > next) next = *stored_next;

  Environment env(new_uuid_v4());
  for (auto& [idx, variable] : variables_) {
    env.insert_name(variable.name, idx);
    env.insert_variable(idx, std::move(variable));
  }
  env.set_next_idx(next);
  return env;
}

bool required_flag(const std::vector<bool>& list, size_t i, const char* what) {
  if (i >= list.size()) [[unlikely]]
    panic(std::string("index out of bounds: ") + what + " has " + std::to_string(list.size()) +
          " entries, entry " + std::to_string(i) + " is needed");
  return list[i];
}

Bounds decoded_bounds(Vtype vtype, size_t i, const std::vector<bool>& has_lower,
                      const std::vector<bool>& has_upper, const std::vector<double>& lower,
                      const std::vector<double>& upper, size_t& lower_at, size_t& upper_at) {
  LazyBounds lazy{Bound::unbounded(), Bound::unbounded()};
  if (required_flag(has_lower, i, "the has-lower flags"))
    lazy.lower = Bound::finite(required_entry(lower, lower_at++, "the lower bounds"));
  if (required_flag(has_upper, i, "the has-upper flags"))
    lazy.upper = Bound::finite(required_entry(upper, upper_at++, "the upper bounds"));
  auto bounds = Bounds::for_vtype(lazy, vtype);
  if (!bounds) [[unlikely]] panic(bounds.error().display());
  return *bounds;
}

}  // namespace ov
