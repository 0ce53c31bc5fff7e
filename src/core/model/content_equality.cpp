// Entry-by-entry comparisons of constraints, collections and models.
#include "core/model/content_equality.hpp"

namespace ov {

namespace {

// Equal counts, then every entry of `a` found by key in `b` and passing `same` (a `bool` or a
// `Result<bool>`, whose error ends the walk); the first mismatch ends the walk.
template <class Same>
Result<bool> entries_match(const ConstraintCollection& a, const ConstraintCollection& b,
                           Same&& same) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, constraint] : a.data) {
    auto it = b.data.find(key);
    if (it == b.data.end()) return false;
    if (!OV_TRY(Result<bool>(same(constraint, it->second)))) return false;
  }
  return true;
}

}  // namespace

bool constraints_equal(const Constraint& a, const Constraint& b) {
  return a.lhs.is_equal(b.lhs, Expression::Offsets::Ignored) && a.rhs == b.rhs &&
         a.comparator == b.comparator && a.name == b.name;
}

Result<bool> constraints_equal_in_content(const Constraint& a, const Constraint& b) {
  if (!OV_TRY(a.lhs.contents_within(b.lhs))) return false;
  return a.rhs == b.rhs && a.comparator == b.comparator;
}

bool collections_equal(const ConstraintCollection& a, const ConstraintCollection& b) {
  // The exact comparison reads no variable record, so it cannot fail.
  return entries_match(a, b,
                       [](const Constraint& x, const Constraint& y) {
                         return x.lhs.is_equal(y.lhs) && x.rhs == y.rhs &&
                                x.comparator == y.comparator && x.name == y.name;
                       })
      .value();
}

Result<bool> collections_equal_in_content(const ConstraintCollection& a,
                                          const ConstraintCollection& b) {
  return entries_match(a, b, [](const Constraint& x, const Constraint& y) -> Result<bool> {
    if (!OV_TRY(x.lhs.equal_contents(y.lhs))) return false;
    return x.rhs == y.rhs && x.comparator == y.comparator;
  });
}

Result<bool> models_equal_in_content(const Model& a, const Model& b) {
  if (!Environment::equal_contents(a.environment, b.environment)) return false;
  if (!OV_TRY(a.objective.equal_contents(b.objective))) return false;
  if (!OV_TRY(collections_equal_in_content(a.constraints, b.constraints))) return false;
  return a.sense == b.sense;
}

}  // namespace ov
