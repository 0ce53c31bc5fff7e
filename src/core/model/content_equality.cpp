// Entry-by-entry comparisons of constraints, collections and models.
#include "core/model/content_equality.hpp"

#include "base/interrupt.hpp"

namespace ov {

namespace {

// Equal counts, then every entry of `a` found by key in `b` and passing `same(x, y, poll)`;
// the first mismatch or error ends the walk. The entries share one poll, so that a million
// small constraints ask the hook as often as one large one.
template <class Same>
Result<bool> entries_match(const ConstraintCollection& a, const ConstraintCollection& b,
                           InterruptPoll& poll, Same&& same) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, constraint] : a.data) {
    OV_TRY(poll.step());
    auto it = b.data.find(key);
    if (it == b.data.end()) return false;
    if (!OV_TRY(same(constraint, it->second, poll))) return false;
  }
  return true;
}

}  // namespace

Result<bool> constraints_equal(const Constraint& a, const Constraint& b) {
  if (!OV_TRY(a.lhs.is_equal(b.lhs, Expression::Offsets::Ignored))) return false;
  return a.rhs == b.rhs && a.comparator == b.comparator && a.name == b.name;
}

Result<bool> constraints_equal_in_content(const Constraint& a, const Constraint& b) {
  if (!OV_TRY(a.lhs.contents_within(b.lhs))) return false;
  return a.rhs == b.rhs && a.comparator == b.comparator;
}

Result<bool> collections_equal(const ConstraintCollection& a, const ConstraintCollection& b) {
  InterruptPoll poll;
  return entries_match(
      a, b, poll,
      [](const Constraint& x, const Constraint& y, InterruptPoll& poll) -> Result<bool> {
        if (!OV_TRY(x.lhs.is_equal(y.lhs, Expression::Offsets::Compared, poll))) return false;
        return x.rhs == y.rhs && x.comparator == y.comparator && x.name == y.name;
      });
}

namespace {

Result<bool> collections_equal_in_content(const ConstraintCollection& a,
                                          const ConstraintCollection& b, InterruptPoll& poll) {
  return entries_match(
      a, b, poll,
      [](const Constraint& x, const Constraint& y, InterruptPoll& poll) -> Result<bool> {
        if (!OV_TRY(x.lhs.equal_contents(y.lhs, poll))) return false;
        return x.rhs == y.rhs && x.comparator == y.comparator;
      });
}

}  // namespace

Result<bool> collections_equal_in_content(const ConstraintCollection& a,
                                          const ConstraintCollection& b) {
  InterruptPoll poll;
  return collections_equal_in_content(a, b, poll);
}

Result<bool> models_equal_in_content(const Model& a, const Model& b) {
  InterruptPoll poll;
  if (!OV_TRY(Environment::equal_contents(a.environment, b.environment, poll))) return false;
  if (!OV_TRY(a.objective.equal_contents(b.objective, poll))) return false;
  if (!OV_TRY(collections_equal_in_content(a.constraints, b.constraints, poll))) return false;
  return a.sense == b.sense;
}

}  // namespace ov
