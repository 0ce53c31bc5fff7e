// `PyIfElsePass` (a Python callable choosing between two step lists) and `PyControlFlowPlan`
// (a name and the steps to run next).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transpiler/if_else.hpp"

namespace ov::py {

struct PyIfElsePass : PyClass<PyIfElsePass, ClassId::PyIfElsePass, IfElseControlFlowPass> {
  static void define(ClassBuilder<PyIfElsePass>& c);
};

struct PyControlFlowPlan : PyClass<PyControlFlowPlan, ClassId::PyControlFlowPlan, ControlFlowPlan> {
  static void define(ClassBuilder<PyControlFlowPlan>& c);
};

template <>
struct ToPy<ControlFlowPlan> : WrapAs<PyControlFlowPlan> {};

/// The condition of an if-else around a Python callable: called attached, with a new `PyModel`
/// over a copy of the model (environment shared) and a new `PyPassContext` over a copy of the
/// context; the result must be a bool (a NumPy bool too). Any failure is `wrap_python_error`.
IfElseCondition python_condition(PyObject* callable);

}  // namespace ov::py
