// Working maps of the environment readers.
#include "serializer/environment_builder.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/debug_text.hpp"
#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/utils/polled_sort.hpp"
#include "core/utils/uuid.hpp"
#include "serializer/environment_message.hpp"

namespace ov {

namespace {

// Built only on the failure path; the name goes into the message quoted by `append_debug_quoted`,
// so an empty or odd name still shows in the text.
[[gnu::cold]] Error repeated_name(std::string_view name) {
  std::string text = "repeated variable name ";
  append_debug_quoted(text, name);
  return Error::decoding(std::move(text));
}

}  // namespace

// The environment gets a fresh version-4 identifier here, and `finish` keeps it whichever path it
// takes.
EnvironmentBuilder::EnvironmentBuilder(size_t expected, InterruptPoll& poll)
    : poll_(poll), env_(new_uuid_v4()) {
  // Only the direct path uses this reservation; the collected list reserves again when the builder
  // leaves that path.
  env_.reserve(expected);
}

// Reached when a variable cannot go straight in: its index is not above the last one, or its name
// is taken. The first time, the builder leaves the direct path for good, and every later `add`
// comes here too.
Status EnvironmentBuilder::add_collected(uint32_t idx, Variable variable) {
  if (direct_) {
    // Out of order or a repeated name: collect what went in so far and check it all at the end.
    direct_ = false;
    // One more than the variables already inserted, so the incoming variable fits without a second
    // growth.
    variables_.reserve(env_.size() + 1);
    // The entries are copied out of the map; the emptied environment below drops the originals.
    for (const auto& entry : env_.variable_map()) {
      OV_TRY(poll_.step());
      variables_.emplace_back(entry.first, entry.second);
    }
    // Empties the environment but keeps its identifier, so `finish` can rebuild it from
    // `variables_` under the same identifier.
    env_ = Environment(env_.id());
  }
  variables_.emplace_back(idx, std::move(variable));
  return {};
}

Result<Environment> EnvironmentBuilder::finish(std::optional<uint32_t> stored_next) && {
  OV_TRY(poll_.step());
  // On the direct path the indices already ascend with no repeat and no name clash, so the largest
  // index is `last_`. For indices 0, 1 and 5 the next index is 6; a stored next of 10 raises it to
  // 10, while a stored 3 leaves it at 6.
  if (direct_) {
    uint32_t next = 0;
    // With no variable inserted, `last_` still holds its initial 0 and says nothing, so the next
    // index stays 0 unless a stored one is larger.
    if (env_.size() > 0) {
      // Index 2^32 - 1 leaves no index for the next variable.
      if (last_ == UINT32_MAX) [[unlikely]]
        return fail(
            Error::decoding("variable index " + std::to_string(last_) + " leaves no next index"));
      next = last_ + 1;
    }
    if (stored_next && *stored_next > next) next = *stored_next;
    env_.set_next_idx(next);
    return std::move(env_);
  }
  // Compares the indices alone; after sorting, equal indices sit side by side for the check below.
  const auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Writers list variables in insertion order, which is usually ascending already.
  OV_TRY(polled_stable_sort(variables_, by_index, poll_));
  // For indices 4, 7, 7 the pair at positions 1 and 2 matches and decoding fails naming 7.
  for (size_t i = 1; i < variables_.size(); ++i) {
    OV_TRY(poll_.step());
    if (variables_[i].first == variables_[i - 1].first) [[unlikely]]
      return fail(
          Error::decoding("repeated variable index " + std::to_string(variables_[i].first)));
  }
  // For sorted indices 2, 3, 9 the largest is 9 and the next index is 10, or the stored next when
  // that is larger.
  uint32_t next = 0;
  if (!variables_.empty()) {
    const uint32_t largest = variables_.back().first;
    // Index 2^32 - 1 leaves no index for the next variable.
    if (largest == UINT32_MAX) [[unlikely]]
      return fail(
          Error::decoding("variable index " + std::to_string(largest) + " leaves no next index"));
    next = largest + 1;
  }
  if (stored_next && *stored_next > next) next = *stored_next;

  Environment env(env_.id());
  env.reserve(variables_.size());
  // In index order: the first variable whose name an earlier one holds is the one reported.
  for (auto& [idx, variable] : variables_) {
    OV_TRY(poll_.step());
    if (!env.insert_variable(idx, std::move(variable))) [[unlikely]]
      return fail(repeated_name(variable.name));
  }
  env.set_next_idx(next);
  return env;
}

// Bounds-checked read of a flag list; an index past the end panics with the list's name and
// length.
bool required_flag(const std::vector<bool>& list, size_t i, const char* what) {
  if (i >= list.size()) [[unlikely]]
    panic(std::string("index out of bounds: ") + what + " has " + std::to_string(list.size()) +
          " entries, entry " + std::to_string(i) + " is needed");
  return list[i];
}

Bounds decoded_bounds(Vtype vtype, size_t i, const std::vector<bool>& has_lower,
                      const std::vector<bool>& has_upper, const std::vector<double>& lower,
                      const std::vector<double>& upper, size_t& lower_at, size_t& upper_at) {
  // Both sides start unbounded; only a set flag turns a side finite.
  LazyBounds lazy{Bound::unbounded(), Bound::unbounded()};
  // Each value cursor moves only when its flag is set. For flags true, false, true and lower
  // values 2 and 7, variable 0 gets 2 and variable 2 gets 7, and the cursor ends at 2.
  if (required_flag(has_lower, i, "the has-lower flags"))
    lazy.lower = Bound::finite(required_entry(lower, lower_at++, "the lower bounds"));
  if (required_flag(has_upper, i, "the has-upper flags"))
    lazy.upper = Bound::finite(required_entry(upper, upper_at++, "the upper bounds"));
  // `for_vtype` can refuse the bounds for the given type, and that refusal panics here.
  auto bounds = Bounds::for_vtype(lazy, vtype);
  if (!bounds) [[unlikely]]
    panic(bounds.error().display());
  return *bounds;
}

Status add_spin_integer_real(EnvironmentBuilder& builder, const SerEnvironment& m) {
  // Every spin variable gets the same bounds, -1 to 1; the message stores no bounds for spins.
  constexpr Bounds kSpinBounds{Bound::finite(-1.0), Bound::finite(1.0)};
  for (size_t i = 0; i < m.spin.size(); ++i) {
    // An interrupt reported by `add` ends the loop and is returned at once.
    OV_TRY(builder.add(
        m.spin[i], Variable{kSpinBounds, std::string(required_entry(m.spin_names, i, "spin_names")),
                            std::nullopt, Vtype::Spin}));
  }
  size_t lower_at = 0, upper_at = 0;
  for (size_t i = 0; i < m.integer.size(); ++i) {
    const Bounds b =
        decoded_bounds(Vtype::Integer, i, m.integer_bounds_has_lower, m.integer_bounds_has_upper,
                       m.integer_bounds_lower, m.integer_bounds_upper, lower_at, upper_at);
    OV_TRY(builder.add(m.integer[i],
                       Variable{b, std::string(required_entry(m.integer_names, i, "integer_names")),
                                std::nullopt, Vtype::Integer}));
  }
  // The real bounds have lists of their own, so their cursors start again at the front.
  lower_at = upper_at = 0;
  for (size_t i = 0; i < m.real.size(); ++i) {
    const Bounds b =
        decoded_bounds(Vtype::Real, i, m.real_bounds_has_lower, m.real_bounds_has_upper,
                       m.real_bounds_lower, m.real_bounds_upper, lower_at, upper_at);
    OV_TRY(builder.add(m.real[i],
                       Variable{b, std::string(required_entry(m.real_names, i, "real_names")),
                                std::nullopt, Vtype::Real}));
  }
  return {};
}

}  // namespace ov
