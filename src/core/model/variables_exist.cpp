// Registration checks of the variables of expressions, collections and models.
#include "core/model/variables_exist.hpp"

#include <string>

#include "core/expression/iterators.hpp"

namespace ov {

Status check_variables_exist(const Expression& expr) {
  ExprVariables walk(expr);
  auto idx = walk.next_idx();
  if (!idx) return {};
  auto env = expr.environment.read();
  for (; idx; idx = walk.next_idx()) {
    if (env->find(*idx) == nullptr) {
      return fail(Error::variable_not_existing(std::to_string(*idx)));
    }
  }
  return {};
}

Status check_variables_exist(const ConstraintCollection& collection) {
  for (const auto& [key, constraint] : collection.data) {
    OV_TRY(check_variables_exist(constraint.lhs));
  }
  return {};
}

Status check_variables_exist(const Model& model) {
  OV_TRY(check_variables_exist(model.objective));
  return check_variables_exist(model.constraints);
}

}  // namespace ov
