// libstdc++'s layout of an unordered map of unique keys, played on the positions of its keys:
// where a map that stores them one at a time puts each, its growth's rehashes made on positions
// between polls rather than on the map's nodes with none.
#pragma once

#if defined(__GLIBCXX__)

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

// One list of all nodes, each bucket's side by side; a bucket points to the node before its
// first (the list's head for the first bucket). A new node goes first in its bucket, or first of
// all where its bucket is empty; a rehash walks the list in order, linking each node anew the
// same way. The map grows when its rehash policy says, to the buckets it says.
struct HashLayout {
  static constexpr uint32_t kEnd = UINT32_MAX;       // past the last node; an empty bucket
  static constexpr uint32_t kHead = UINT32_MAX - 1;  // before the first node

  std::vector<size_t> codes;     // by position: the key's hash
  std::vector<uint32_t> next;    // by position: the node after it, or kEnd
  std::vector<uint32_t> before;  // by bucket: the node before its first, kHead, or kEnd
  uint32_t head = kEnd;
  size_t count = 1;   // buckets, one in an empty map
  size_t stored = 0;  // nodes linked
  std::__detail::_Prime_rehash_policy policy;

  /// A new map's layout, with room for `positions` keys.
  static Result<HashLayout> of_new_map(float max_load_factor, size_t positions,
                                       InterruptPoll& poll) {
    HashLayout layout(max_load_factor);
    layout.before.assign(1, kEnd);
    OV_TRY(polled_assign(layout.codes, positions, size_t{0}, poll));
    OV_TRY(polled_assign(layout.next, positions, kEnd, poll));
    return layout;
  }

  /// The layout of a map of `buckets` buckets whose nodes are positions 0 to `held` - 1 in its
  /// order (their codes set). A map that grew, was copied, reserved or rehashed resizes next
  /// at its buckets times its load factor.
  Status start_from(size_t buckets, size_t held, InterruptPoll& poll) {
    OV_TRY(polled_assign(before, buckets, kEnd, poll));
    count = buckets;
    // Linked last to first, each goes first of all or first in its bucket: in the map's order.
    for (size_t k = held; k-- > 0;) {
      OV_TRY(poll.step());
      link(static_cast<uint32_t>(k));
    }
    stored = held;
    if (buckets > 1) {
      policy._M_reset(static_cast<size_t>(std::floor(
          static_cast<double>(buckets) * static_cast<double>(policy.max_load_factor()))));
    }
    return {};
  }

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

  /// The linked node whose key is `node`'s (`same(p, node)` compares the keys), or kEnd.
  template <class Same>
  uint32_t find(uint32_t node, Same&& same) noexcept {
    const size_t b = bucket(node);
    if (before[b] == kEnd) return kEnd;
    for (uint32_t p = after(before[b]); p != kEnd && bucket(p) == b; p = next[p]) {
      if (codes[p] == codes[node] && same(p, node)) return p;
    }
    return kEnd;
  }

  /// Links `node` as the map stores a new key: it grows first where it would.
  Status insert(uint32_t node, InterruptPoll& poll) {
    if (const auto [grows, buckets] = policy._M_need_rehash(count, stored, 1); grows)
      OV_TRY(rehash(buckets, poll));
    link(node);
    ++stored;
    return {};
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

  /// Reverses the list in `next` and gives its new first node, the last one: stored last to
  /// first, into a map of `count` buckets, each node goes first of all or first in its bucket,
  /// so that the map's order comes out as played.
  Result<uint32_t> reversed(InterruptPoll& poll) {
    uint32_t last = kEnd;
    for (uint32_t p = head; p != kEnd;) {
      OV_TRY(poll.step());
      const uint32_t following = next[p];
      next[p] = last;
      last = p;
      p = following;
    }
    return last;
  }

 private:
  explicit HashLayout(float max_load_factor) : policy(max_load_factor) {}
};

}  // namespace ov

#endif
