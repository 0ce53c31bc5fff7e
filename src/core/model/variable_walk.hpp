// The walk over a model's distinct variables shared by its queries and its evaluation.
#pragma once

#include <type_traits>
#include <utility>

#include "base/interrupt.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/model.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

/// Calls `visit(idx, variable, environment)` for each distinct variable of the model's
/// expressions with a nonzero coefficient (objective, then constraints in order), reading `env`,
/// the model's environment, on which the caller holds a read lock. `visit` returns nothing or a
/// `Status` that stops the walk. A variable the environment no longer holds gives
/// `VariableNotExisting`. `poll` is stepped per factor of every term and per constraint: a walk
/// that meets few new variables (constraints over the objective's variables, millions of terms
/// over a few variables) still asks the interrupt hook (`Interrupted`).
template <class Visit>
Status walk_variables(const Model& m, const Environment& env, InterruptPoll& poll, Visit&& visit) {
  IndexMarks seen;
  const auto walk = [&](const Expression& expr) -> Status {
    OV_TRY(poll.step());
    return for_each_term_variable(expr, [&](uint32_t idx) -> Status {
      OV_TRY(poll.step());
      if (!seen.insert(idx)) return {};
      const Variable* var = OV_TRY(env.variable(idx));
      if constexpr (std::is_void_v<decltype(visit(idx, *var, env))>) {
        visit(idx, *var, env);
        return {};
      } else {
        return visit(idx, *var, env);
      }
    });
  };
  OV_TRY(walk(m.objective));
  for (const auto& [key, constraint] : m.constraints.data) OV_TRY(walk(constraint.lhs));
  return {};
}

/// The same under one read lock of the model's environment, taken here, with a poll of its own.
template <class Visit>
Status walk_variables(const Model& m, Visit&& visit) {
  const auto env = m.environment.read();
  InterruptPoll poll;
  return walk_variables(m, *env, poll, std::forward<Visit>(visit));
}

}  // namespace ov
