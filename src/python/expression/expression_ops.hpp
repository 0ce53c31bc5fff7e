// Arithmetic on expression contents shared by the operators of expressions and variables and by
// `quicksum`. Each runs inside its own panic scope and returns converted errors.
#pragma once

#include "python/error/py_error.hpp"
#include "python/expression/expr_content.hpp"
#include "python/expression/operand.hpp"

namespace ov::py {

/// source + operand as a new `Expr` content; the content is unchanged.
PyResult<PyExprContent> content_add(const PyExprContent& content, const OpsOther& operand);
/// source × operand as a new `Expr` content.
PyResult<PyExprContent> content_mul(const PyExprContent& content, const OpsOther& operand);
/// −source as a new `Expr` content.
PyResult<PyExprContent> content_neg(const PyExprContent& content);

/// Adds the operand into the source in place under the source's write lock (the model's lock
/// for an objective view). Every check runs before the change. An operand that is the same
/// core object is added as it was before the call.
PyResult<void> content_add_assign(const PyExprContent& content, const OpsOther& operand);

}  // namespace ov::py
