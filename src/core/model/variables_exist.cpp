// Registration checks of the variables of expressions, collections and models.
#include "core/model/variables_exist.hpp"

#include <optional>
#include <string>

#include "base/interrupt.hpp"
#include "core/expression/iterators.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

namespace {

// One poll for the whole check: a model of a million small constraints asks the hook as often
// as one large expression.
// The first variable in the order of `ExprVariables` that the environment lacks; a step per
// factor of every term, as millions of terms may hold a few variables only.
Status check_expression(const Expression& expr, InterruptPoll& poll) {
  OV_TRY(poll.step());
  std::optional<ReadGuard<Environment>> env;
  IndexMarks seen;
  return for_each_term_variable(expr, [&](uint32_t idx) -> Status {
    OV_TRY(poll.step());
    if (!seen.insert(idx)) return {};
    if (!env) env.emplace(expr.environment.read());
    if ((*env)->find(idx) == nullptr) {
      return fail(Error::variable_not_existing(std::to_string(idx)));
    }
    return {};
  });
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
