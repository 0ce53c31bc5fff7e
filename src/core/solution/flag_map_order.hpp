// Maps of per-sample flags filled a name at a time in a given order, laid out as those stores
// one at a time lay them out, without the rehashes of the map's growth.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"

namespace ov {

/// `&map[names[j]]` for each j in order, into `map`, which must be empty; a repeated name gets
/// its first one's list. The map's order of iteration (which the byte form and the texts show)
/// and its bucket count come out as those stores one at a time leave them, but the rehashes of
/// its growth, each of which walks every entry with no poll (a fifth of a second for millions),
/// are played on a list of positions between steps of `poll`, and each entry is stored once, in
/// buckets of the final count. `Interrupted` when it asks to stop, `map` then holding some of
/// the names.
[[nodiscard]] Result<std::vector<FlagList*>> store_flag_names(
    FlagMap& map, std::span<const std::string_view> names, InterruptPoll& poll);

/// The names of a map's entries (pairs of a name and a value) in its order of iteration, a step
/// of `poll` each; they live as long as the entries.
template <class Map>
[[nodiscard]] Result<std::vector<std::string_view>> entry_names(const Map& map,
                                                                InterruptPoll& poll) {
  std::vector<std::string_view> names;
  names.reserve(map.size());
  for (const auto& entry : map) {
    OV_TRY(poll.step());
    names.push_back(entry.first);
  }
  return names;
}

}  // namespace ov
