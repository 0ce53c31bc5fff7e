// Expressions rebuilt from parts: a walked term added back, and copies moved onto one new
// environment.
#pragma once

#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"
#include "core/expression/iterators.hpp"

namespace ov {

/// Adds one term as `ExprTerms` yields it: no variable adds to the offset, one variable goes
/// through `VarRef::mul_scalar` and `add_assign` (its environment and existence checked), two or
/// more add to the quadratic or higher-order entry (the store made when absent).
[[nodiscard]] Status add_term(Expression& expr, const ExprTerm& term);

/// The expressions moved onto one new deep copy of the first one's environment (new identifier,
/// same variables and indices). `DifferentEnvironments` unless every environment equals the
/// first's (same identifier and contents, compared once for all the handles to the first's
/// environment); nothing is returned then. One step of `poll` per variable copied and per
/// expression; `Interrupted` when it asks to stop.
[[nodiscard]] Result<std::vector<Expression>> move_to_new_environment(std::vector<Expression> exprs,
                                                                      InterruptPoll& poll);

}  // namespace ov
