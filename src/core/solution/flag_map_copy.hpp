// Copies of the maps of per-sample flags, an entry at a time between polls, in the source's
// order of iteration.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"

namespace ov {

/// A copy of `map` with each list replaced by `rows(list)`, whose iteration order is the
/// source's (the byte form and the texts list the results in that order), stepping `poll` per
/// entry weighted by its flags; `Interrupted` when it asks to stop. A map of millions of entries
/// takes a second to copy whole.
template <class Rows>
[[nodiscard]] Result<FlagMap> copy_flag_map(const FlagMap& map, InterruptPoll& poll, Rows&& rows) {
  constexpr bool kWhole =
      std::is_same_v<std::invoke_result_t<Rows&, const FlagList&>, const FlagList&>;
  // A few short lists are copied whole, the copy keeping the order.
  constexpr size_t kSmall = 64;
  if (map.size() <= kSmall) {
    size_t flags = 0;
    for (const FlagMap::value_type& entry : map) flags += entry.second.size();
    if (flags <= kSmall * kSmall) {
      OV_TRY(poll.step(map.size() + flags / 64));
      Result<FlagMap> out(std::in_place, map);
      if constexpr (!kWhole) {
        for (auto& [name, list] : *out) list = rows(list);
      }
      return out;
    }
  }
  FlagMap out;
  // With the source's buckets, entries stored last to first each go first in their bucket, and
  // a bucket met anew goes first of all: the order of the source comes out.
  out.max_load_factor(map.max_load_factor());
  out.rehash(map.bucket_count());
  std::vector<const FlagMap::value_type*> order;
  order.reserve(map.size());
  for (const FlagMap::value_type& entry : map) {
    OV_TRY(poll.step());
    order.push_back(&entry);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto& [name, flags] = **it;
    OV_TRY(poll.step(1 + flags.size() / 64));
    out.emplace(name, rows(flags));
  }
  // Buckets that came out otherwise would give another order: the copy made whole.
  if (out.bucket_count() != map.bucket_count()) [[unlikely]] {
    out = map;
    if constexpr (!kWhole) {
      for (auto& [name, flags] : out) flags = rows(flags);
    }
  }
  return out;
}

[[nodiscard]] inline Result<FlagMap> copy_flag_map(const FlagMap& map, InterruptPoll& poll) {
  return copy_flag_map(map, poll, [](const FlagList& flags) -> const FlagList& { return flags; });
}

}  // namespace ov
