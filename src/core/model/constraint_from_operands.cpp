// The table of operand kinds: the left side and the number before the offset moves.
#include "core/model/constraint_from_operands.hpp"

#include <utility>

#include "base/panic.hpp"

namespace ov {

namespace {

struct Sides {
  Expression lhs;
  double rhs;
};

// The operands are the caller's own copies: a stop drops them.
Result<Sides> sides_of(ComparisonOperand& left, ComparisonOperand& right) {
  InterruptPoll poll;
  if (auto* a = std::get_if<Expression>(&left)) {
    Expression lhs = std::move(*a);
    if (auto* b = std::get_if<Expression>(&right)) {
      // The left side is new: a stop drops it, so nothing is logged to be undone.
      OV_TRY(lhs.add_assign(OV_TRY(std::move(*b).neg(poll)), poll, Expression::OnFailure::Drop));
      return Sides{std::move(lhs), 0.0};
    }
    if (const auto* v = std::get_if<VarRef>(&right)) {
      OV_TRY(check_same_environment(lhs.environment, v->env()));
      OV_TRY(v->check_exists());
      lhs.linear.add_term(v->idx(), -1.0);
      return Sides{std::move(lhs), 0.0};
    }
    return Sides{std::move(lhs), std::get<double>(right)};
  }
  if (const auto* v = std::get_if<VarRef>(&left)) {
    if (auto* b = std::get_if<Expression>(&right)) {
      Expression lhs = OV_TRY(std::move(*b).neg(poll));
      OV_TRY(check_same_environment(lhs.environment, v->env()));
      OV_TRY(v->check_exists());
      lhs.linear.add_term(v->idx(), 1.0);
      return Sides{std::move(lhs), 0.0};
    }
    if (const auto* w = std::get_if<VarRef>(&right)) return Sides{OV_TRY(v->sub_var(*w)), 0.0};
    OV_TRY(v->check_exists());
    Expression lhs(v->env());
    lhs.linear.add_term(v->idx(), 1.0);
    return Sides{std::move(lhs), std::get<double>(right)};
  }
  const double n = std::get<double>(left);
  if (auto* b = std::get_if<Expression>(&right)) return Sides{OV_TRY(std::move(*b).neg(poll)), -n};
  if (const auto* w = std::get_if<VarRef>(&right)) return Sides{OV_TRY(w->neg()), -n};
  panic("a constraint from two numbers");
}

}  // namespace

Result<Constraint> constraint_from_operands(ComparisonOperand left, ComparisonOperand right,
                                            Comparator comparator,
                                            std::optional<std::string> name) {
  Sides sides = OV_TRY(sides_of(left, right));
  return Constraint::create(std::move(sides.lhs), comparator, sides.rhs, std::move(name));
}

}  // namespace ov
