// The operator, comparison, identity and text bodies of `PyVariable` (variable_ops.cpp),
// declared for the class's one declaration in py_variable.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "core/expression/expression.hpp"
#include "python/frame/bind.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py::variable_body {

PyResult<PyRef> add(PyObject* left, PyObject* right);
PyResult<PyRef> subtract(PyObject* left, PyObject* right);
PyResult<PyRef> multiply(PyObject* left, PyObject* right);
PyResult<PyRef> power(PyObject* self, PyObject* exponent, PyObject* modulo);
Result<Expression> negative(const VarRef& x);
PyResult<PyRef> richcompare(Ref<PyVariable> self, PyObject* other, int op);
Result<bool> is_equal(const VarRef& x, VarRef other);
Result<std::string> str(const VarRef& x);
Result<std::string> repr(const VarRef& x);

}  // namespace ov::py::variable_body
