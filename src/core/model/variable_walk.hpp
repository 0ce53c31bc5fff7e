// The walk over a model's distinct variables shared by its queries and its evaluation.
#pragma once

#include <type_traits>
#include <utility>

#include "base/interrupt.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/model.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

namespace detail {

template <class Step, class Visit>
Status walk_variables(const Model& m, const Environment& env, Step&& step, Visit&& visit) {
  IndexMarks seen;
  const auto walk = [&](const Expression& expr) -> Status {
    OV_TRY(step(expr));
    return for_each_new_variable(expr, seen, [&](uint32_t idx) -> Status {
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

}  // namespace detail

/// Calls `visit(idx, variable, environment)` for each distinct variable of the model's
/// expressions with a nonzero coefficient (objective, then constraints in order), reading `env`,
/// the model's environment, on which the caller holds a read lock. `visit` returns nothing or a
/// `Status` that stops the walk. A variable the environment no longer holds gives
/// `VariableNotExisting`.
template <class Visit>
Status walk_variables(const Model& m, const Environment& env, Visit&& visit) {
  return detail::walk_variables(
      m, env, [](const Expression&) { return Status(); }, std::forward<Visit>(visit));
}

/// As above, stepping `poll` by each expression's terms: a walk that meets few new variables
/// (constraints over the objective's variables) still asks the interrupt hook (`Interrupted`).
template <class Visit>
Status walk_variables(const Model& m, const Environment& env, InterruptPoll& poll, Visit&& visit) {
  return detail::walk_variables(
      m, env, [&](const Expression& e) { return poll.step(1 + e.linear.biases.size()); },
      std::forward<Visit>(visit));
}

/// The same under one read lock of the model's environment, taken here.
template <class Visit>
Status walk_variables(const Model& m, Visit&& visit) {
  const auto env = m.environment.read();
  return walk_variables(m, *env, std::forward<Visit>(visit));
}

}  // namespace ov
