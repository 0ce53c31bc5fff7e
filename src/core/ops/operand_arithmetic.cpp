// The operators between an expression source or a variable and an operand.
#include "core/ops/operand_arithmetic.hpp"

#include <optional>
#include <utility>

#include "core/expression/variable_check.hpp"
#include "core/ops/reduction.hpp"

namespace ov {

namespace {

// `left` (a new expression, held by nobody else) + operand.
Result<Expression> add_to_new(Expression left, const Operand& operand) {
  if (const auto* f = operand.expr()) {
    InterruptPoll poll;
    // Drop is enough here: `left` is held by nobody else, so when the addition fails or the
    // interrupt hook asks to stop, the error is returned and the half-merged `left` goes with it,
    // with nothing logged to undo.
    OV_TRY(f->read([&](const Expression& o) {
      return left.add_assign(o, poll, Expression::OnFailure::Drop);
    }));
    return left;
  }
  // `add_var` checks the variable's environment and existence, then adds a +1.0 term to a copy of
  // `left`.
  if (const auto* v = operand.var()) return left.add_var(*v);
  // A number only moves the offset: an offset of 2.0 plus an operand of 3.5 gives 5.5, with the
  // terms untouched.
  left.offset = left.offset + *operand.num();
  return left;
}

}  // namespace

Result<Expression> source_add(const ExprSource& source, const Operand& operand) {
  if (const auto* f = operand.expr()) {
    // Both sides are read under their own read locks; the sum starts from a clone of `a` so that
    // neither operand changes.
    return read_both(source, *f,
                     [](const Expression& a, const Expression& b) -> Result<Expression> {
                       // A new sum: a stop drops it, so nothing is logged to be undone.
                       InterruptPoll poll;
                       Expression copy = OV_TRY(a.clone(poll));
                       OV_TRY(copy.add_assign(b, poll, Expression::OnFailure::Drop));
                       return copy;
                     });
  }
  if (const auto* v = operand.var())
    return source.read([&](const Expression& a) { return a.add_var(*v); });
  const double c = *operand.num();
  // A copy, not the source, takes the new offset: a source with offset 1.0 plus 4.0 yields a copy
  // with 5.0 and leaves the source at 1.0.
  return source.read([&](const Expression& a) -> Result<Expression> {
    InterruptPoll poll;
    Expression copy = OV_TRY(a.clone(poll));
    copy.offset = copy.offset + c;
    return copy;
  });
}

Result<Expression> source_sub(const ExprSource& source, const Operand& operand) {
  if (const auto* f = operand.expr()) {
    // `sub` clones both sides, negates the clone of `b`, then adds it into the clone of `a` with
    // `Drop`.
    return read_both(source, *f, [](const Expression& a, const Expression& b) { return a.sub(b); });
  }
  if (const auto* v = operand.var())
    return source.read([&](const Expression& a) { return a.sub_var(*v); });
  const double c = *operand.num();
  return source.read([&](const Expression& a) -> Result<Expression> {
    InterruptPoll poll;
    Expression copy = OV_TRY(a.clone(poll));
    copy.offset = copy.offset - c;
    return copy;
  });
}

Result<Expression> source_rsub(const ExprSource& source, const Operand& operand) {
  // `operand - source` is computed as `(-source) + operand`: a source of x + 2 and an operand of 5
  // give -x - 2 + 5 = -x + 3.
  return add_to_new(OV_TRY(source_neg(source)), operand);
}

Result<Expression> source_mul(const ExprSource& source, const Operand& operand) {
  if (const auto* f = operand.expr()) {
    // Built from the two as they are: a copy of the source would only be dropped.
    return read_both(source, *f,
                     [](const Expression& a, const Expression& b) -> Result<Expression> {
                       // The environments are compared first, so a mismatch fails before anything
                       // is built; the product starts empty over `a`'s environment.
                       OV_TRY(check_same_environment(a.environment, b.environment));
                       Expression product(a.environment);
                       OV_TRY(Expression::mul_into(product, a, b));
                       return product;
                     });
  }
  if (const auto* v = operand.var()) {
    // Built straight from the source: no copy of it is made to be multiplied.
    return source.read([&](const Expression& a) { return a.times_var(*v); });
  }
  const double c = *operand.num();
  return source.read([&](const Expression& a) -> Result<Expression> {
    InterruptPoll poll;
    Expression copy = OV_TRY(a.clone(poll));
    // `Drop` logs no old coefficients: on a stop the copy is dropped along with the error.
    OV_TRY(copy.scale(c, poll, Expression::OnFailure::Drop));
    return copy;
  });
}

Result<Expression> source_neg(const ExprSource& source) {
  InterruptPoll poll;
  // `neg` consumes the expression it is given and steps the poll as it goes, so a large source can
  // be interrupted.
  return OV_TRY(source.to_expression(poll)).neg(poll);
}

Result<Expression> source_pow(const ExprSource& source, uint64_t n) {
  InterruptPoll poll;
  Expression copy = OV_TRY(source.to_expression(poll));
  // The power is taken in place on the copy, so the source stays as it was.
  OV_TRY(copy.pow_assign(n));
  return copy;
}

namespace {

// `t += sign * (offset + bias * x_idx)` over `env`, the offset last; `bias` is nonzero.
Status add_term_and_offset(Expression& t, const EnvHandle& env, uint32_t idx, double bias,
                           double offset, double sign) {
  // The environment is checked before anything is written, so a mismatch leaves `t` untouched.
  // With `sign` -1.0, a bias of 3.0 and an offset of 2.0, the term gets -3.0 and the offset -2.0.
  OV_TRY(check_same_environment(t.environment, env));
  t.linear.add_term(idx, sign > 0.0 ? bias : -bias);
  t.offset += sign > 0.0 ? offset : -offset;
  return {};
}

// `t += sign * o` for an operand of one linear term (`e += c * x`), where it lies, as adding
// `o` (or its negation) whole would: all or nothing, the offset last. nullopt for any other
// operand.
std::optional<Status> add_single_term(Expression& t, const Expression& o, double sign) {
  // Only a purely linear expression with exactly one stored term qualifies; its offset may be
  // anything, as in 3x + 2.
  if (o.quadratic || o.higher_order || o.linear.biases.size() != 1) return std::nullopt;
  const OneVarTerm& term = *o.linear.biases.begin();
  return add_term_and_offset(t, o.environment, term.idx, term.bias, o.offset, sign);
}

Status add_into(const ExprSource& target, const Operand& operand, double sign) {
  if (const auto* f = operand.expr()) {
    if (sign < 0.0) {
      // A single-term operand needs no negated copy, so it is added under the target's write lock
      // and the operand's read lock together.
      const std::optional<Status> single = write_with_read(
          target, *f,
          [](Expression& t, const Expression& o) { return add_single_term(t, o, -1.0); });
      if (single) return *single;
      // Negated out of the target's lock: a view of the target itself is read as it was.
      InterruptPoll poll;
      Expression negated = OV_TRY(OV_TRY(f->to_expression(poll)).neg(poll));
      // `add_assign` without a poll uses `Restore`, so on a failure or a stop the target is left
      // as it was.
      return target.write([&](Expression& t) { return t.add_assign(negated); });
    }
    // The target is written while the operand is only read; the single-term shortcut avoids a
    // general merge for `e += c * x`.
    return write_with_read(target, *f, [](Expression& t, const Expression& o) {
      if (std::optional<Status> single = add_single_term(t, o, 1.0)) return *single;
      return t.add_assign(o);
    });
  }
  if (const auto* v = operand.var()) return source_add_variable(target, *v, sign);
  const double c = *operand.num();
  return target.write([&](Expression& t) -> Status {
    // With a target offset of 1.0 and `c` of 2.0, `sign` 1.0 gives 3.0 and -1.0 gives -1.0.
    t.offset = sign > 0.0 ? t.offset + c : t.offset - c;
    return {};
  });
}

}  // namespace

Status source_add_assign(const ExprSource& target, const Operand& operand) {
  return add_into(target, operand, 1.0);
}

Status source_sub_assign(const ExprSource& target, const Operand& operand) {
  return add_into(target, operand, -1.0);
}

Status source_add_expression(const ExprSource& target, const Expression& operand, double sign) {
  return target.write([&](Expression& t) -> Status {
    // The operand here is a plain expression outside any source, so its negated clone can be made
    // inside the target's write lock; `Restore` keeps the shared target whole on a stop.
    if (std::optional<Status> single = add_single_term(t, operand, sign)) return *single;
    if (sign > 0.0) return t.add_assign(operand);
    InterruptPoll poll;
    return t.add_assign(OV_TRY(OV_TRY(operand.clone(poll)).neg(poll)), poll,
                        Expression::OnFailure::Restore);
  });
}

Status source_add_linear_form(const ExprSource& target, const VarRef& x, const LinearForm& form,
                              double sign) {
  // Without a term, the form adds as a whole expression does.
  if (form.bias == 0.0) return source_add_expression(target, form.build(x), sign);
  // A nonzero bias is what `add_term_and_offset` expects, so the one term and the offset are added
  // in place without building an expression.
  return target.write([&](Expression& t) {
    return add_term_and_offset(t, x.env(), x.idx(), form.bias, form.offset, sign);
  });
}

Status source_add_entry_form(const ExprSource& target, const EnvHandle& env, const EntryForm& form,
                             double sign) {
  // As `add_assign` of the form (negated first for -1.0): the store is copied when the target
  // has none, else its one entry is added.
  const double bias = sign > 0.0 ? form.bias : -form.bias;
  const double offset = sign > 0.0 ? form.offset : -form.offset;
  return target.write([&](Expression& t) -> Status {
    // The environment check comes before either store changes, so a mismatch adds nothing.
    OV_TRY(check_same_environment(t.environment, env));
    if (t.quadratic) {
      t.quadratic->entry(form.row, form.column) += bias;
    } else {
      t.quadratic = one_entry_store(form.row, form.column, bias);
    }
    t.offset += offset;
    return {};
  });
}

Status source_add_variable(const ExprSource& target, const VarRef& v, double sign) {
  return target.write([&](Expression& t) -> Status {
    // A variable of another environment, or one no longer registered, fails here before the term
    // is added.
    OV_TRY(check_variable_of(t.environment, v));
    t.linear.add_term(v.idx(), sign);
    return {};
  });
}

Status source_mul_assign(const ExprSource& target, const Operand& operand) {
  if (const auto* f = operand.expr()) {
    // The operand is read under its own lock while the target is written, so a product of two
    // different sources never copies the operand.
    return write_with_read(target, *f,
                           [](Expression& t, const Expression& o) { return t.mul_assign(o); });
  }
  if (const auto* v = operand.var()) {
    return target.write([&](Expression& t) { return t.mul_var(*v); });
  }
  const double c = *operand.num();
  return target.write([&](Expression& t) {
    InterruptPoll poll;
    // `Restore` logs the old coefficients, because the target outlives a stop and must come back
    // unscaled.
    return t.scale(c, poll, Expression::OnFailure::Restore);
  });
}

Status source_pow_assign(const ExprSource& target, uint64_t n) {
  return target.write([&](Expression& t) { return t.pow_assign(n); });
}

Result<Expression> variable_add(const VarRef& x, const Operand& operand) {
  if (const auto* e = operand.expr()) {
    // `x` is checked before the operand's read lock is taken; `add_var` then adds `x` to a copy of
    // the operand.
    OV_TRY(x.check_exists());
    return e->read([&](const Expression& a) { return a.add_var(x); });
  }
  if (const auto* y = operand.var()) {
    OV_TRY(x.check_exists());
    OV_TRY(check_same_environment(x.env(), y->env()));
    OV_TRY(x.check_exists());
    OV_TRY(y->check_exists());
    // The result is two +1.0 terms over `x`'s environment and no offset.
    Expression result(x.env());
    result.linear.add_term(x.idx(), 1.0);
    result.linear.add_term(y->idx(), 1.0);
    return result;
  }
  OV_TRY(x.check_exists());
  // The number becomes the offset: `x + 4` gives offset 4.0 and a term of 1.0 on `x`.
  Expression result(x.env(), *operand.num());
  result.linear.add_term(x.idx(), 1.0);
  return result;
}

Result<Expression> variable_sub(const VarRef& x, const Operand& operand) {
  if (const auto* e = operand.expr()) {
    return e->read([&](const Expression& source) { return x.sub_expr(source); });
  }
  if (const auto* y = operand.var()) return x.sub_var(*y);
  OV_TRY(x.check_exists());
  // `0.0 - c` instead of `-c` keeps a zero operand's offset at +0.0 rather than -0.0: `x - 4`
  // gives offset -4.0.
  Expression result(x.env(), 0.0 - *operand.num());
  result.linear.add_term(x.idx(), 1.0);
  return result;
}

Result<Expression> variable_rsub(const VarRef& x, const Operand& operand) {
  // `c - x` is computed as `(-x) + c`, reusing the same path as `source_rsub`.
  return add_to_new(OV_TRY(x.neg()), operand);
}

Result<Expression> variable_mul(const VarRef& x, const Operand& operand) {
  if (const auto* e = operand.expr()) {
    OV_TRY(x.check_exists());
    // `times_var` builds the product straight from the source, with no copy of it to multiply.
    return e->read([&](const Expression& a) { return a.times_var(x); });
  }
  if (const auto* y = operand.var()) {
    OV_TRY(x.check_exists());
    return x.mul_var(*y);
  }
  // `mul_scalar` checks existence and, for a zero factor, builds no term at all.
  return x.mul_scalar(*operand.num());
}

}  // namespace ov
