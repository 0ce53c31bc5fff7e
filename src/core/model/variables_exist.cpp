// Registration checks of the variables of expressions, collections and models.
#include "core/model/variables_exist.hpp"

#include <string>

#include "base/interrupt.hpp"
#include "core/expression/iterators.hpp"

namespace ov {

namespace {

// One poll for the whole check: a model of a million small constraints asks the hook as often
// as one large expression.
Status check_expression(const Expression& expr, InterruptPoll& poll) {
  OV_TRY(poll.step(1 + expr.linear.biases.size()));
  ExprVariables walk(expr);
  auto idx = walk.next_idx();
  if (!idx) return {};
  auto env = expr.environment.read();
  for (; idx; idx = walk.next_idx()) {
    OV_TRY(poll.step());
    if (env->find(*idx) == nullptr) {
      return fail(Error::variable_not_existing(std::to_string(*idx)));
    }
  }
  return {};
}

Status check_collection(const ConstraintCollection& collection, InterruptPoll& poll) {
  for (const auto& [key, constraint] : collection.data)
    OV_TRY(check_expression(constraint.lhs, poll));
  return {};
}

}  // namespace

Status check_variables_exist(const Expression& expr) {
  InterruptPoll poll;
  return check_expression(expr, poll);
}

Status check_variables_exist(const ConstraintCollection& collection) {
  InterruptPoll poll;
  return check_collection(collection, poll);
}

Status check_variables_exist(const Model& model) {
  InterruptPoll poll;
  OV_TRY(check_expression(model.objective, poll));
  return check_collection(model.constraints, poll);
}

}  // namespace ov
