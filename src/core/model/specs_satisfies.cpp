// Specification limits: subsets for the sets, upper bounds for the numbers.
#include "core/model/specs_satisfies.hpp"

namespace ov {

namespace {

// Tests a model's specification against limits field by field: an absent limit accepts anything,
// and a limit set against an absent field fails. It also widens a constraint-kind set that holds
// Inequality to both one-sided kinds.
template <class E>
bool subset(const EnumSet<E>& part, const EnumSet<E>& whole) noexcept {
  // A bit of part outside whole survives the mask: bits 0b101 against 0b001 leave 0b100, so not a
  // subset.
  return (part.bits & ~whole.bits) == 0;
}

bool within(const std::optional<uint64_t>& value, const std::optional<uint64_t>& limit) noexcept {
  // A set limit with no value to test fails, as the sets do above.
  return !limit || (value && *value <= *limit);
}

}  // namespace

bool satisfies(const ModelSpecs& specs, const ModelSpecs& limit) noexcept {
  if (limit.sense && (!specs.sense || *specs.sense != *limit.sense)) return false;
  if (limit.vtypes && (!specs.vtypes || !subset(*specs.vtypes, *limit.vtypes))) return false;
  if (limit.constraints &&
      (!specs.constraints || !subset(*specs.constraints, *limit.constraints))) {
    return false;
  }
  return within(specs.max_degree, limit.max_degree) &&
         within(specs.max_constraint_degree, limit.max_constraint_degree) &&
         within(specs.max_num_variables, limit.max_num_variables);
}

CtypeSet with_one_sided_kinds(CtypeSet constraints) noexcept {
  if (constraints.contains(Ctype::Inequality)) {
    constraints.insert(Ctype::LessEqual);
    constraints.insert(Ctype::GreaterEqual);
  }
  return constraints;
}

}  // namespace ov
