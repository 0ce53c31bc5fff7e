// A flag map filled a name at a time: its layout played on positions first, then each entry
// stored once where the layout puts it.
#include "core/solution/flag_map_order.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "base/panic.hpp"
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

#if defined(__GLIBCXX__)

constexpr uint32_t kEnd = UINT32_MAX;       // past the last node; an empty bucket
constexpr uint32_t kHead = UINT32_MAX - 1;  // before the first node

// libstdc++'s layout, on the positions of the names: one list of all nodes, each bucket's side by
// side; a bucket points to the node before its first (the list's head for the first bucket). A
// new node goes first in its bucket, or first of all where its bucket is empty; a rehash walks
// the list in order, linking each node anew the same way.
struct Layout {
  std::vector<size_t> codes;     // by position: the name's hash
  std::vector<uint32_t> next;    // by position: the node after it, or kEnd
  std::vector<uint32_t> before;  // by bucket: the node before its first, kHead, or kEnd
  uint32_t head = kEnd;
  size_t count = 1;  // buckets, one in an empty map

  uint32_t& after(uint32_t node) noexcept { return node == kHead ? head : next[node]; }
  size_t bucket(uint32_t node) const noexcept { return codes[node] % count; }

  void link(uint32_t node) noexcept {
    const size_t b = bucket(node);
    if (before[b] != kEnd) {
      uint32_t& at = after(before[b]);
      next[node] = at;
      at = node;
      return;
    }
    next[node] = head;
    head = node;
    if (next[node] != kEnd) before[bucket(next[node])] = node;
    before[b] = kHead;
  }

  /// The node whose name is `names[node]`'s, or kEnd.
  uint32_t find(uint32_t node, std::span<const std::string_view> names) noexcept {
    const size_t b = bucket(node);
    if (before[b] == kEnd) return kEnd;
    for (uint32_t p = after(before[b]); p != kEnd && bucket(p) == b; p = next[p]) {
      if (codes[p] == codes[node] && names[p] == names[node]) return p;
    }
    return kEnd;
  }

  Status rehash(size_t buckets, InterruptPoll& poll) {
    OV_TRY(polled_assign(before, buckets, kEnd, poll));
    count = buckets;
    uint32_t p = std::exchange(head, kEnd);
    while (p != kEnd) {
      OV_TRY(poll.step());
      const uint32_t following = next[p];
      link(p);
      p = following;
    }
    return {};
  }
};

#endif

}  // namespace

Result<std::vector<FlagList*>> store_flag_names(FlagMap& map,
                                                std::span<const std::string_view> names,
                                                InterruptPoll& poll) {
  OV_CHECK(map.empty(), "flag names stored into a map that holds some");
#if defined(__GLIBCXX__)
  const size_t n = names.size();
  // The layout is played from one bucket, a new map's: a map emptied keeps its buckets.
  if (n == 0 || n >= kHead || map.bucket_count() != 1) return store_one_at_a_time(map, names, poll);
  Layout layout;
  layout.before.assign(1, kEnd);
  OV_TRY(polled_assign(layout.codes, n, size_t{0}, poll));
  OV_TRY(polled_assign(layout.next, n, kEnd, poll));
  // The positions of repeated names and of the first of each.
  std::vector<std::pair<uint32_t, uint32_t>> repeats;
  std::__detail::_Prime_rehash_policy policy(map.max_load_factor());
  size_t stored = 0;
  for (uint32_t k = 0; k < n; ++k) {
    OV_TRY(poll.step());
    layout.codes[k] = map.hash_function()(names[k]);
    if (const uint32_t first = layout.find(k, names); first != kEnd) {
      repeats.emplace_back(k, first);
      continue;
    }
    if (const auto [grows, buckets] = policy._M_need_rehash(layout.count, stored, 1); grows)
      OV_TRY(layout.rehash(buckets, poll));
    layout.link(k);
    ++stored;
  }
  // The list reversed: stored last to first, each entry goes first of all or first in its bucket,
  // so that the order comes out as listed.
  uint32_t last = kEnd;
  for (uint32_t p = layout.head; p != kEnd;) {
    OV_TRY(poll.step());
    const uint32_t following = layout.next[p];
    layout.next[p] = last;
    last = p;
    p = following;
  }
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
