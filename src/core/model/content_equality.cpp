// Entry-by-entry comparisons of constraints, collections and models.
#include "core/model/content_equality.hpp"

namespace ov {

namespace {

// Equal counts, then every entry of `a` found by key in `b` and passing `same`; the first
// mismatch ends the walk.
template <class Same>
bool entries_match(const ConstraintCollection& a, const ConstraintCollection& b, Same&& same) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, constraint] : a.data) {
    auto it = b.data.find(key);
    if (it == b.data.end() || !same(constraint, it->second)) return false;
  }
  return true;
}

}  // namespace

bool constraints_equal(const Constraint& a, const Constraint& b) {
  return a.lhs.is_equal(b.lhs, Expression::Offsets::Ignored) && a.rhs == b.rhs &&
         a.comparator == b.comparator && a.name == b.name;
}

bool constraints_equal_in_content(const Constraint& a, const Constraint& b) {
  return a.lhs.contents_within(b.lhs) && a.rhs == b.rhs && a.comparator == b.comparator;
}

bool collections_equal(const ConstraintCollection& a, const ConstraintCollection& b) {
  return entries_match(a, b, [](const Constraint& x, const Constraint& y) {
    return x.lhs.is_equal(y.lhs) && x.rhs == y.rhs && x.comparator == y.comparator &&
           x.name == y.name;
  });
}

bool collections_equal_in_content(const ConstraintCollection& a, const ConstraintCollection& b) {
  return entries_match(a, b, [](const Constraint& x, const Constraint& y) {
    return x.lhs.equal_contents(y.lhs) && x.rhs == y.rhs && x.comparator == y.comparator;
  });
}

bool models_equal_in_content(const Model& a, const Model& b) {
  if (!Environment::equal_contents(a.environment, b.environment)) return false;
  if (!a.objective.equal_contents(b.objective)) return false;
  if (!collections_equal_in_content(a.constraints, b.constraints)) return false;
  return a.sense == b.sense;
}

}  // namespace ov
