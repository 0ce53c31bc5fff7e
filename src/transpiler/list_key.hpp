// The identity of a step list, for walks that read each list once wherever it stands.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "transpiler/pass.hpp"

namespace ov {

// Pipelines and branches share their lists (whole vectors that never change once built), so
// where a list's steps lie and how many there are tells one list from another.
struct ListKey {
  const PassStep* data;
  size_t size;

  explicit ListKey(std::span<const PassStep> list) noexcept
      : data(list.data()), size(list.size()) {}
  bool operator==(const ListKey&) const = default;
};

struct ListKeyHash {
  size_t operator()(const ListKey& key) const noexcept {
    return std::hash<const void*>()(key.data) ^ (key.size * size_t{0x9E3779B97F4A7C15});
  }
};

}  // namespace ov
