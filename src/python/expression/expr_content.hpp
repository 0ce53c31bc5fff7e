// `PyExprContent`: what a `PyExpression` designates, a standalone shared expression or a shared
// model whose objective it is; the core's expression source under the binding's name.
#pragma once

#include "core/expression/expression.hpp"
#include "core/model/expr_source.hpp"
#include "core/model/model.hpp"
#include "core/utils/shared.hpp"

namespace ov::py {

using ExprHandle = Shared<Expression>;
using PyExprContent = ExprSource;

}  // namespace ov::py
