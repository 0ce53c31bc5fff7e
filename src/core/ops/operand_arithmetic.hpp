// The operators between an expression source or a variable and an operand: new expressions
// (the sources stay as they are) and in-place edits of a source under its holder's write lock.
#pragma once

#include <cstdint>

#include "base/error.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"
#include "core/model/expr_source.hpp"
#include "core/ops/operand.hpp"
#include "core/ops/single_term.hpp"

namespace ov {

// ---- a new expression from a source: each source is read under its read lock ----

/// source + operand.
[[nodiscard]] Result<Expression> source_add(const ExprSource& source, const Operand& operand);
/// source - operand.
[[nodiscard]] Result<Expression> source_sub(const ExprSource& source, const Operand& operand);
/// operand - source, built as (-source) + operand.
[[nodiscard]] Result<Expression> source_rsub(const ExprSource& source, const Operand& operand);
/// source * operand.
[[nodiscard]] Result<Expression> source_mul(const ExprSource& source, const Operand& operand);
/// -source.
[[nodiscard]] Result<Expression> source_neg(const ExprSource& source);
/// source ^ n.
[[nodiscard]] Result<Expression> source_pow(const ExprSource& source, uint64_t n);

// ---- in place: every check runs before the change; an operand that is the target's own core
// object is used as it was before the call ----

/// target += operand.
[[nodiscard]] Status source_add_assign(const ExprSource& target, const Operand& operand);
/// target -= operand.
[[nodiscard]] Status source_sub_assign(const ExprSource& target, const Operand& operand);
/// target += sign * operand, `sign` being 1.0 or -1.0, for an expression read as it lies
/// without its holder's lock: the caller knows that no other thread can reach it meanwhile and
/// that it is not the target's own expression.
[[nodiscard]] Status source_add_expression(const ExprSource& target, const Expression& operand,
                                           double sign);
/// target += sign * `form.build(x)`, `sign` being 1.0 or -1.0, without building it.
[[nodiscard]] Status source_add_linear_form(const ExprSource& target, const VarRef& x,
                                            const LinearForm& form, double sign);
/// target += sign * `form.build(env)`, `sign` being 1.0 or -1.0, without building it.
[[nodiscard]] Status source_add_entry_form(const ExprSource& target, const EnvHandle& env,
                                           const EntryForm& form, double sign);
/// target += sign * v, `sign` being 1.0 or -1.0; the variable must belong to the target's
/// environment and still be registered.
[[nodiscard]] Status source_add_variable(const ExprSource& target, const VarRef& v, double sign);
/// target *= operand.
[[nodiscard]] Status source_mul_assign(const ExprSource& target, const Operand& operand);
/// target = target ^ n.
[[nodiscard]] Status source_pow_assign(const ExprSource& target, uint64_t n);

// ---- a new expression led by a variable x ----

/// x + operand (also operand + x).
[[nodiscard]] Result<Expression> variable_add(const VarRef& x, const Operand& operand);
/// x - operand.
[[nodiscard]] Result<Expression> variable_sub(const VarRef& x, const Operand& operand);
/// operand - x, built as (-x) + operand.
[[nodiscard]] Result<Expression> variable_rsub(const VarRef& x, const Operand& operand);
/// x * operand (also operand * x).
[[nodiscard]] Result<Expression> variable_mul(const VarRef& x, const Operand& operand);

}  // namespace ov
