// Checks that every variable an expression uses is still registered, run before the renderings,
// writers and comparisons that treat a removed variable as a broken invariant: a variable
// removed through another holder of the environment then gives `VariableNotExisting`.
#pragma once

#include "base/error.hpp"
#include "core/model/constraint_collection.hpp"
#include "core/model/model.hpp"

namespace ov {

/// `VariableNotExisting` (the index) for the first variable with a nonzero term that its
/// environment no longer holds. Takes the environment's read lock. `Interrupted` when the
/// interrupt hook asks to stop (a model of millions of variables takes a while).
[[nodiscard]] Status check_variables_exist(const Expression& expr);
[[nodiscard]] Status check_variables_exist(const ConstraintCollection& collection);
/// The objective, then every constraint's left side.
[[nodiscard]] Status check_variables_exist(const Model& model);

}  // namespace ov
