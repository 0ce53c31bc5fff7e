// Equality of two solutions.
#include "core/solution/solution.hpp"

namespace ov {

namespace {

// Every name of `left` is in `right` with the same flags; names only `right` holds are ignored.
bool flags_contained(const FlagMap& left, const FlagMap& right) {
  for (const auto& [name, flags] : left) {
    const auto it = right.find(name);
    if (it == right.end() || it->second != flags) return false;
  }
  return true;
}

bool same_optional(const std::optional<std::vector<double>>& a,
                   const std::optional<std::vector<double>>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

bool solution_equals(const Solution& left, const Solution& right) {
  if (!flags_contained(left.constraints, right.constraints)) return false;
  if (!flags_contained(left.variable_bounds, right.variable_bounds)) return false;
  static const FlagList kNone;
  if ((left.feasible ? *left.feasible : kNone) != (right.feasible ? *right.feasible : kNone))
    return false;
  if (left.samples.size() != right.samples.size()) return false;
  for (const auto& [name, column] : left.samples) {
    const auto it = right.samples.find(name);
    if (it == right.samples.end() || !(it->second == column)) return false;
  }
  if (left.timing.has_value() != right.timing.has_value()) return false;
  if (left.timing && !(*left.timing == *right.timing)) return false;
  return left.sense == right.sense && left.counts == right.counts &&
         same_optional(left.raw_energies, right.raw_energies) &&
         same_optional(left.obj_values, right.obj_values);
}

}  // namespace ov
