// Equality of two solutions.
#include <algorithm>
#include <span>

#include "base/interrupt.hpp"
#include "core/solution/solution.hpp"

namespace ov {

namespace {

// Lists are compared a piece at a time with a step of the poll between two: two solutions of
// millions of samples take a second to compare.
// A step weighs 64 entries.
constexpr size_t kPiece = size_t{1} << 16;

// Same length and every entry equal by `==` (floats as floats).
template <class T>
Result<bool> lists_equal(std::span<const T> a, std::span<const T> b, InterruptPoll& poll) {
  if (a.size() != b.size()) return false;
  for (size_t lo = 0; lo < a.size(); lo += kPiece) {
    const size_t hi = std::min(a.size(), lo + kPiece);
    OV_TRY(poll.step(1 + (hi - lo) / 64));
    if (!std::equal(a.begin() + lo, a.begin() + hi, b.begin() + lo)) return false;
  }
  return true;
}

template <class T>
Result<bool> lists_equal(const std::vector<T>& a, const std::vector<T>& b, InterruptPoll& poll) {
  return lists_equal(std::span<const T>(a), std::span<const T>(b), poll);
}

// Every name of `left` is in `right` with the same flags; names only `right` holds are ignored.
Result<bool> flags_contained(const FlagMap& left, const FlagMap& right, InterruptPoll& poll) {
  for (const auto& [name, flags] : left) {
    OV_TRY(poll.step());
    const auto it = right.find(name);
    if (it == right.end() || !OV_TRY(lists_equal(it->second, flags, poll))) return false;
  }
  return true;
}

Result<bool> same_optional(const std::optional<std::vector<double>>& a,
                           const std::optional<std::vector<double>>& b, InterruptPoll& poll) {
  if (a.has_value() != b.has_value()) return false;
  return !a || OV_TRY(lists_equal(*a, *b, poll));
}

}  // namespace

Result<bool> solution_equals(const Solution& left, const Solution& right) {
  InterruptPoll poll;
  if (!OV_TRY(flags_contained(left.constraints, right.constraints, poll))) return false;
  if (!OV_TRY(flags_contained(left.variable_bounds, right.variable_bounds, poll))) return false;
  static const FlagList kNone;
  if (!OV_TRY(lists_equal(left.feasible ? *left.feasible : kNone,
                          right.feasible ? *right.feasible : kNone, poll)))
    return false;
  if (left.samples.size() != right.samples.size()) return false;
  for (const auto& [name, column] : left.samples) {
    OV_TRY(poll.step());
    const auto it = right.samples.find(name);
    if (it == right.samples.end() || it->second.kind() != column.kind() ||
        !OV_TRY(lists_equal(it->second.values(), column.values(), poll)))
      return false;
  }
  if (left.timing.has_value() != right.timing.has_value()) return false;
  if (left.timing && !(*left.timing == *right.timing)) return false;
  return left.sense == right.sense && OV_TRY(lists_equal(left.counts, right.counts, poll)) &&
         OV_TRY(same_optional(left.raw_energies, right.raw_energies, poll)) &&
         OV_TRY(same_optional(left.obj_values, right.obj_values, poll));
}

}  // namespace ov
