// `PyExpression.evaluate(sol)`: the expression on every sample of a solution, as a NumPy array.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/expression/expr_content.hpp"
#include "python/sol/py_solution.hpp"

namespace ov::py::expression_body {

/// The solution read-locked first, then the expression (or its model): the one lock order of a
/// solution before what is evaluated on it.
PyResult<PyRef> evaluate(const PyExprContent& source, SolutionHandle sol);

}  // namespace ov::py::expression_body
