// The checks before a variable's term is added to an expression: same environment, then the
// variable still registered.
#pragma once

#include "base/error.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace ov {

/// Whether `idx` is registered, the caller holding the environment's lock. Indices are handed out
/// in order and never reused: while none was removed (as many variables as indices handed out),
/// every index below the next one exists, and no lookup is needed.
[[nodiscard]] inline Status check_registered(const Environment& env, uint32_t idx) {
  if (env.size() == env.next_idx() && idx < env.next_idx()) return {};
  OV_TRY(env.variable(idx));
  return {};
}

/// `DifferentEnvironments` unless `v` belongs to `env`, then `VariableNotExisting` when it was
/// removed; each environment lock is taken for its one check.
[[nodiscard]] inline Status check_variable_of(const EnvHandle& env, const VarRef& v) {
  if (v.env().same(env)) {
    if (Environment::surely_registered(env, v.idx())) return {};
    return check_registered(*env.read(), v.idx());
  }
  OV_TRY(check_same_environment(env, v.env()));
  return v.check_exists();
}

}  // namespace ov
