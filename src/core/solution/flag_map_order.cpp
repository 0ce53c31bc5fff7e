// A flag map filled a name at a time: its layout played on positions first, then each entry
// stored once where the layout puts it.
#include "core/solution/flag_map_order.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "core/utils/hash_layout.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

// The stores themselves, a step of `poll` before each: the layout they give, where the one of
// the standard library is not known here.
Result<std::vector<FlagList*>> store_one_at_a_time(FlagMap& map,
                                                   std::span<const std::string_view> names,
                                                   InterruptPoll& poll) {
  std::vector<FlagList*> lists;
  lists.reserve(names.size());
  for (const std::string_view name : names) {
    OV_TRY(poll.step());
    lists.push_back(&map[std::string(name)]);
  }
  return lists;
}

}  // namespace

Result<std::vector<FlagList*>> store_flag_names(FlagMap& map,
                                                std::span<const std::string_view> names,
                                                InterruptPoll& poll) {
  OV_CHECK(map.empty(), "flag names stored into a map that holds some");
#if defined(__GLIBCXX__)
  constexpr uint32_t kEnd = HashLayout::kEnd;
  const size_t n = names.size();
  // The layout is played from one bucket, a new map's: a map emptied keeps its buckets.
  if (n == 0 || n >= HashLayout::kHead || map.bucket_count() != 1)
    return store_one_at_a_time(map, names, poll);
  HashLayout layout = OV_TRY(HashLayout::of_new_map(map.max_load_factor(), n, poll));
  const auto same = [&](uint32_t p, uint32_t q) { return names[p] == names[q]; };
  // The positions of repeated names and of the first of each.
  std::vector<std::pair<uint32_t, uint32_t>> repeats;
  for (uint32_t k = 0; k < n; ++k) {
    OV_TRY(poll.step());
    layout.codes[k] = map.hash_function()(names[k]);
    if (const uint32_t first = layout.find(k, same); first != kEnd) {
      repeats.emplace_back(k, first);
      continue;
    }
    OV_TRY(layout.insert(k, poll));
  }
  const uint32_t last = OV_TRY(layout.reversed(poll));
  std::vector<FlagList*> lists;
  OV_TRY(polled_assign(lists, n, static_cast<FlagList*>(nullptr), poll));
  map.rehash(layout.count);
  for (uint32_t p = last; p != kEnd; p = layout.next[p]) {
    OV_TRY(poll.step());
    lists[p] = &map.try_emplace(std::string(names[p])).first->second;
  }
  if (map.bucket_count() != layout.count) [[unlikely]] {
    // Emptied down to its one bucket, as it came.
    const float load = map.max_load_factor();
    map = FlagMap();
    map.max_load_factor(load);
    return store_one_at_a_time(map, names, poll);
  }
  for (const auto& [k, first] : repeats) {
    OV_TRY(poll.step());
    lists[k] = lists[first];
  }
  return lists;
#else
  return store_one_at_a_time(map, names, poll);
#endif
}

}  // namespace ov
