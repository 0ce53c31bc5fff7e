// Building a constraint from two operands.
#include <utility>

#include "python/constraint/py_constraint.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

// The left side and the number of the table of operand kinds, before the offset moves.
struct Sides {
  Expression lhs;
  double rhs;
};

Result<Sides> sides_of(const OpsOther& left, const OpsOther& right) {
  if (const auto* a = left.expr()) {
    Expression lhs = a->to_expression();
    if (const auto* b = right.expr()) {
      OV_TRY(lhs.add_assign(b->to_expression().neg()));
      return Sides{std::move(lhs), 0.0};
    }
    if (const auto* v = right.var()) {
      OV_TRY(check_same_environment(lhs.environment, v->env()));
      OV_TRY(v->check_exists());
      lhs.linear.add_term(v->idx(), -1.0);
      return Sides{std::move(lhs), 0.0};
    }
    return Sides{std::move(lhs), *right.num()};
  }
  if (const auto* v = left.var()) {
    if (const auto* b = right.expr()) {
      Expression lhs = b->to_expression().neg();
      OV_TRY(check_same_environment(lhs.environment, v->env()));
      OV_TRY(v->check_exists());
      lhs.linear.add_term(v->idx(), 1.0);
      return Sides{std::move(lhs), 0.0};
    }
    if (const auto* w = right.var()) return Sides{OV_TRY(v->sub_var(*w)), 0.0};
    OV_TRY(v->check_exists());
    Expression lhs(v->env());
    lhs.linear.add_term(v->idx(), 1.0);
    return Sides{std::move(lhs), *right.num()};
  }
  const double n = *left.num();
  if (const auto* b = right.expr()) return Sides{b->to_expression().neg(), -n};
  return Sides{OV_TRY(right.var()->neg()), -n};
}

}  // namespace

PyResult<ConstraintHandle> constraint_from_operands(OpsOther left, OpsOther right,
                                                    Comparator comparator,
                                                    std::optional<std::string> name) {
  if (left.num() != nullptr && right.num() != nullptr) {
    return py_fail_fixed(PyExc::OrvelaError, "cannot create a constraint from two numerical values.");
  }
  return PanicHookScope::run([&]() -> Result<ConstraintHandle> {
    Sides sides = OV_TRY(sides_of(left, right));
    Constraint constraint =
        OV_TRY(Constraint::create(std::move(sides.lhs), comparator, sides.rhs, std::move(name)));
    return ConstraintHandle::make(std::move(constraint));
  });
}

}  // namespace ov::py
