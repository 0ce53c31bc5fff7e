// The expression: a polynomial over one environment's variables, with a constant offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/term/higher_order.hpp"
#include "core/expression/term/linear.hpp"
#include "core/expression/term/quadratic.hpp"
#include "core/expression/term/term.hpp"

namespace ov {

class DebugWriter;

// A plain record that owns its stores; copies share the environment handle. An absent optional
// store differs from a present empty one (exact equality and the Debug text tell them apart).
// Stored coefficients may be 0.0 (sums that cancelled); readers skip them unless stated.
// An expression has no lock: its holder's lock guards it.
struct Expression {
  EnvHandle environment;
  double offset = 0.0;
  Linear linear;
  std::optional<Quadratic> quadratic;
  std::optional<HigherOrder> higher_order;

  /// An expression without terms.
  explicit Expression(EnvHandle env, double constant = 0.0) noexcept
      : environment(std::move(env)), offset(constant) {}

  /// A copy of the stores (presence included) and the offset, sharing the environment.
  Expression clone() const { return *this; }
  /// `clone`, stepping `poll` as it copies (copy.cpp): `Interrupted` when asked to stop.
  [[nodiscard]] Result<Expression> clone(InterruptPoll& poll) const;

  // ---- access and equality (expression.cpp) ----
  /// Terms stored in the three stores, zeros included; the offset does not count.
  size_t stored_terms() const noexcept {
    return linear.biases.size() + (quadratic ? quadratic->stored() : 0) +
           (higher_order ? higher_order->entries.size() : 0);
  }
  /// The environment's identifier, read under its read lock.
  Uuid environment_id() const;
  /// Distinct variables with a nonzero term, InvertedBinary ones not counted.
  /// `VariableNotExisting` (the index) for a variable its environment no longer holds;
  /// `Interrupted` when the interrupt hook asks to stop.
  [[nodiscard]] Result<size_t> num_variables() const;
  /// Highest number of factors of a nonzero term; the offset does not count. `Interrupted` when
  /// the interrupt hook asks to stop (millions of higher-order terms take a second).
  [[nodiscard]] Result<size_t> degree() const;
  /// Whether exact equality looks at the constant offsets (the Python method does not).
  enum class Offsets : bool { Ignored, Compared };
  // The comparisons walk every term, a second or more for millions of them: they ask the
  // interrupt hook (through `poll` when given, so that a caller comparing many small
  // expressions shares one) and fail with `Interrupted` when asked to stop.
  /// Exact equality: environment, offset, linear stores as stored (zeros included), store
  /// presence and the nonzero quadratic and higher-order coefficients. Equal stores hold the
  /// same variables, so the variable counts agree without being read: no variable is looked up
  /// and a removed one does not matter.
  [[nodiscard]] Result<bool> is_equal(const Expression& other,
                                      Offsets offsets = Offsets::Compared) const;
  [[nodiscard]] Result<bool> is_equal(const Expression& other, Offsets offsets,
                                      InterruptPoll& poll) const;
  /// Equality by variable names, across environments: every nonzero term of either side has a
  /// same-named counterpart with an equal coefficient in the other. `VariableNotExisting` for a
  /// variable of either side that its environment no longer holds.
  [[nodiscard]] Result<bool> equal_contents(const Expression& other) const;
  [[nodiscard]] Result<bool> equal_contents(const Expression& other, InterruptPoll& poll) const;
  /// One way of `equal_contents`: every nonzero term of this one (its nonzero offset included)
  /// has an equal same-named coefficient in `other`; terms only `other` has are not looked at.
  [[nodiscard]] Result<bool> contents_within(const Expression& other) const;
  [[nodiscard]] Result<bool> contents_within(const Expression& other, InterruptPoll& poll) const;
  /// The Debug text (`pretty`: the alternate multi-line form). For diagnostics only: a variable
  /// its environment no longer holds panics (`num_vars` cannot be counted).
  std::string fmt_debug(bool pretty = false) const;
  void fmt_debug(DebugWriter& writer) const;

  // ---- additive algebra (ops/arithmetic.cpp) ----
  /// this += other; `DifferentEnvironments` before any change. `Interrupted` (when the
  /// interrupt hook asks to stop) with the terms as they were, though the higher-order map may
  /// then meet them in another order, as after any insertion and removal.
  [[nodiscard]] Status add_assign(const Expression& other);
  /// What a failed or stopped `add_assign` leaves: `Restore` the terms as they were, `Drop`
  /// anything, for a target the caller drops then (no undo log is kept).
  enum class OnFailure : bool { Restore, Drop };
  /// `add_assign` stepping `poll` (shared with the caller's other steps).
  [[nodiscard]] Status add_assign(const Expression& other, InterruptPoll& poll,
                                  OnFailure on_failure);
  /// this *= factor; a zero factor empties the stores but keeps their presence.
  void scale(double factor);
  /// `scale` stepping `poll` (millions of terms take a second to walk). `Interrupted` when it
  /// asks to stop, with the terms as they were (`Restore`) or partly scaled (`Drop`).
  [[nodiscard]] Status scale(double factor, InterruptPoll& poll, OnFailure on_failure);
  /// The negated expression; linear and quadratic stored zeros are dropped.
  [[nodiscard]] Expression neg() &&;
  /// `neg` stepping `poll`; `Interrupted` when it asks to stop, for an expression the caller
  /// drops then.
  [[nodiscard]] Result<Expression> neg(InterruptPoll& poll) &&;
  /// this - right as a new expression.
  [[nodiscard]] Result<Expression> sub(const Expression& right) const;
  /// this + 1.0 * v as a new expression.
  [[nodiscard]] Result<Expression> add_var(const VarRef& v) const;
  /// this - 1.0 * v as a new expression.
  [[nodiscard]] Result<Expression> sub_var(const VarRef& v) const;
  /// e + sign * v (`sign` 1.0 or -1.0), built in `e` itself.
  [[nodiscard]] static Result<Expression> plus_var(Expression e, const VarRef& v, double sign);

  // ---- products (ops/product.cpp) ----
  /// Adds reduced product terms in order; never fails.
  void add_terms(std::vector<Term> terms);
  /// Every nonzero term times x, the constant x * offset first.
  std::vector<Term> scaled_terms(double x) const;
  /// result += left * right, every pair of terms reduced by variable type. `VariableNotExisting`
  /// for a factor the environment no longer holds and `Interrupted` leave `result` partly
  /// built; the callers build into a fresh expression.
  [[nodiscard]] static Status mul_into(Expression& result, const Expression& left,
                                       const Expression& right);
  /// this *= other; built aside, stored only on success.
  [[nodiscard]] Status mul_assign(const Expression& other);
  /// this *= v; built aside, stored only on success.
  [[nodiscard]] Status mul_var(const VarRef& v);
  /// this * v as a new expression (what `mul_var` stores).
  [[nodiscard]] Result<Expression> times_var(const VarRef& v) const;
  /// this = this ^ n (n = 0: the constant 1.0); built aside, stored only on success.
  [[nodiscard]] Status pow_assign(uint64_t n);

  // ---- rewrites (ops/substitute.cpp) ----
  /// Every occurrence of `target` replaced by `replacement`, multiplied out with reduction.
  [[nodiscard]] Result<Expression> substitute(const VarRef& target,
                                              const Expression& replacement) const;
  /// The derivative by the variable of index `idx`: each term holding it loses one occurrence
  /// and is multiplied by the number of occurrences. The index is not looked up; fails only
  /// with `Interrupted`.
  [[nodiscard]] Result<Expression> derivative(uint32_t idx) const;
  /// (terms touching any of `variables`, the rest with the offset). Polls for interrupts.
  [[nodiscard]] Result<std::pair<Expression, Expression>> separate(
      const VariableIndices& variables) const;
  [[nodiscard]] Result<std::pair<Expression, Expression>> separate(
      std::span<const VarRef> variables) const;
};

/// `DifferentEnvironments` unless the two handles reach environments of one identifier.
[[nodiscard]] Status check_same_environment(const EnvHandle& a, const EnvHandle& b);

}  // namespace ov
