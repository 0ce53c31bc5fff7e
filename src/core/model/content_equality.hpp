// The equality tests of constraints, collections and models that the Python classes offer:
// exact (`==`) and by content (`equal_contents`, variables matched by name).
#pragma once

#include "core/model/constraint.hpp"
#include "core/model/constraint_collection.hpp"
#include "core/model/model.hpp"

namespace ov {

// Every comparison here walks the terms it compares and fails with `Interrupted` when the
// interrupt hook asks it to stop.

/// `==` of two constraints: left sides by `Expression::is_equal` with the offsets ignored, then
/// the right sides, the comparators and the names. The automatic-name flag is not compared.
[[nodiscard]] Result<bool> constraints_equal(const Constraint& a, const Constraint& b);
/// `equal_contents` of two constraints: every term of `a`'s left side found in `b`'s
/// (`Expression::contents_within`), equal right sides and comparators; names not compared.
/// `VariableNotExisting` for a term of a variable its environment no longer holds.
[[nodiscard]] Result<bool> constraints_equal_in_content(const Constraint& a, const Constraint& b);

/// Equal counts, and every entry of `a` found by key in `b` with an equal left side
/// (`Expression::is_equal`), right side, comparator and name. Insertion order plays no part.
[[nodiscard]] Result<bool> collections_equal(const ConstraintCollection& a,
                                             const ConstraintCollection& b);
/// As `collections_equal`, with the left sides by `Expression::equal_contents` and the names
/// compared only through the key lookup; fails as `constraints_equal_in_content` does.
[[nodiscard]] Result<bool> collections_equal_in_content(const ConstraintCollection& a,
                                                        const ConstraintCollection& b);

/// Environments by content, then the objectives by `Expression::equal_contents`, then the
/// constraints as `collections_equal_in_content`, then the senses; fails as those do.
[[nodiscard]] Result<bool> models_equal_in_content(const Model& a, const Model& b);

}  // namespace ov
