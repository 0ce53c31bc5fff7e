// The structural specification of a model.
#pragma once

#include <cstdint>
#include <optional>

#include "core/environment/vtype.hpp"
#include "core/model/comparator.hpp"
#include "core/model/ctype.hpp"
#include "core/model/sense.hpp"

namespace ov {

// A set over the variants of a small enumeration: bit v set when variant v is present, so it
// iterates in ascending variant order.
template <class E>
struct EnumSet {
  uint8_t bits = 0;

  void insert(E e) noexcept { bits |= static_cast<uint8_t>(1u << static_cast<uint8_t>(e)); }
  bool contains(E e) const noexcept { return (bits >> static_cast<uint8_t>(e)) & 1u; }
  bool empty() const noexcept { return bits == 0; }
  friend bool operator==(const EnumSet&, const EnumSet&) = default;
};

using VtypeSet = EnumSet<Vtype>;
using CtypeSet = EnumSet<Ctype>;

/// The kind of a constraint's comparator: Eq Equality, Le LessEqual, Ge GreaterEqual.
constexpr Ctype ctype_of(Comparator comparator) noexcept {
  switch (comparator) {
    case Comparator::Eq:
      return Ctype::Equality;
    case Comparator::Le:
      return Ctype::LessEqual;
    case Comparator::Ge:
      break;
  }
  return Ctype::GreaterEqual;
}

// Every field optional (absent states nothing); `Model::specs` fills them all. A plain value.
struct ModelSpecs {
  std::optional<Sense> sense;
  std::optional<VtypeSet> vtypes;
  std::optional<CtypeSet> constraints;
  std::optional<uint64_t> max_degree;
  std::optional<uint64_t> max_constraint_degree;
  std::optional<uint64_t> max_num_variables;

  friend bool operator==(const ModelSpecs&, const ModelSpecs&) = default;
};

}  // namespace ov
