// Building a constraint from two operands: the operands as core values, then the core rule.
#include <utility>

#include "core/model/constraint_from_operands.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/error/into_py_err.hpp"

namespace ov::py {

namespace {

// An expression operand is copied here, under its holder's read lock, released before the next
// operand is read.
Result<ComparisonOperand> core_operand(const OpsOther& operand, InterruptPoll& poll) {
  if (const auto* expr = operand.expr()) return OV_TRY(expr->to_expression(poll));
  if (const auto* var = operand.var()) return *var;
  return *operand.num();
}

}  // namespace

PyResult<ConstraintHandle> constraint_from_operands(OpsOther left, OpsOther right,
                                                    Comparator comparator,
                                                    std::optional<std::string> name) {
  if (left.num() != nullptr && right.num() != nullptr) {
    return py_fail_fixed(PyExc::OrvelaError,
                         "cannot create a constraint from two numerical values.");
  }
  InterruptPoll poll;
  auto lhs = core_operand(left, poll);
  if (!lhs) return py_fail(into_py_err(lhs.error()));
  auto rhs = core_operand(right, poll);
  if (!rhs) return py_fail(into_py_err(rhs.error()));
  auto constraint =
      ov::constraint_from_operands(std::move(*lhs), std::move(*rhs), comparator, std::move(name));
  if (!constraint) return py_fail(into_py_err(constraint.error()));
  return ConstraintHandle::make(std::move(*constraint));
}

}  // namespace ov::py
