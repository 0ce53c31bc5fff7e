// A variable's record inside its environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/environment/bound.hpp"
#include "core/environment/vtype.hpp"

namespace ov {

struct Variable {
  Bounds bounds;
  std::string name;
  // The inverted twin: set on a Binary variable that has one and on every InvertedBinary one.
  std::optional<uint32_t> counterpart;
  Vtype vtype = Vtype::Binary;

  friend bool operator==(const Variable&, const Variable&) = default;
};

}  // namespace ov
