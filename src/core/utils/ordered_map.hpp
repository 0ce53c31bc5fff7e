// Insertion-ordered hash map: O(1) lookup; `erase` keeps the order of the others (O(n)).
#pragma once

#include <tsl/ordered_map.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {

// Lets string-keyed maps be probed with a string_view, without a temporary string.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

template <class Key, class Value, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
using OrderedMap = tsl::ordered_map<Key, Value, Hash, Eq>;

template <class Value>
using OrderedStringMap = OrderedMap<std::string, Value, StringHash, std::equal_to<>>;

// For many small maps built once: the entries of each in one vector rather than in deque blocks
// of their own, so that they are made and freed with fewer, smaller allocations.
template <class Value>
using SmallOrderedStringMap = tsl::ordered_map<std::string, Value, StringHash, std::equal_to<>,
                                               std::allocator<std::pair<std::string, Value>>,
                                               std::vector<std::pair<std::string, Value>>>;

// For maps of flat keys and values that may grow to millions of entries: the entries in one
// vector, so that they are freed at once, not a block at a time.
template <class Key, class Value>
using FlatOrderedMap =
    tsl::ordered_map<Key, Value, std::hash<Key>, std::equal_to<Key>,
                     std::allocator<std::pair<Key, Value>>, std::vector<std::pair<Key, Value>>>;

}  // namespace ov
