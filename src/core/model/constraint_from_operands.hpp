// A constraint from the two operands of a comparison (`x + y <= 1`, `PyConstraint(lhs, rhs, cmp)`).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"
#include "core/model/constraint.hpp"

namespace ov {

// One operand: an expression (a copy the call may take over), a variable or a number.
using ComparisonOperand = std::variant<Expression, VarRef, double>;

/// Left side minus right side compared with 0: a number stays on its side, a number on the left
/// moves right with both sides negated (comparator unchanged); then `Constraint::create` moves
/// the offset right and checks or gives the name. A variable must be of the expression's
/// environment (`DifferentEnvironments`) and still registered (`VariableNotExisting`), checked
/// in that order before the name. Two numbers are the caller's to refuse.
[[nodiscard]] Result<Constraint> constraint_from_operands(ComparisonOperand left,
                                                          ComparisonOperand right,
                                                          Comparator comparator,
                                                          std::optional<std::string> name);

}  // namespace ov
