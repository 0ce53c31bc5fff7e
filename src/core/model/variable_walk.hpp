// The walk over a model's distinct variables shared by its queries and its evaluation.
#pragma once

#include <type_traits>
#include "core/utils/index_marks.hpp"

#include "core/expression/iterators.hpp"
#include "core/model/model.hpp"

namespace ov {

/// Calls `visit(idx, variable, environment)` for each distinct variable of the model's
/// expressions with a nonzero coefficient (objective, then constraints in order), under one read
/// lock of the environment. `visit` returns nothing or a `Status` that stops the walk. A variable
/// the environment no longer holds gives `VariableNotExisting`.
template <class Visit>
Status walk_variables(const Model& m, Visit&& visit) {
  const auto env = m.environment.read();
  IndexMarks seen;
  const auto walk = [&](const Expression& expr) -> Status {
    return for_each_new_variable(expr, seen, [&](uint32_t idx) -> Status {
      const Variable* var = OV_TRY(env->variable(idx));
      if constexpr (std::is_void_v<decltype(visit(idx, *var, *env))>) {
        visit(idx, *var, *env);
      } else {
        OV_TRY(visit(idx, *var, *env));
      }
      return {};
    });
  };
  OV_TRY(walk(m.objective));
  for (const auto& [key, constraint] : m.constraints.data) OV_TRY(walk(constraint.lhs));
  return {};
}

}  // namespace ov
