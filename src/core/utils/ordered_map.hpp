// Insertion-ordered hash map: O(1) lookup; `erase` keeps the order of the others (O(n)).
#pragma once

#include <tsl/ordered_map.h>

#include <functional>
#include <string>
#include <string_view>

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

}  // namespace ov
