// `OpsOther`: one operand of arithmetic, comparisons, constraints and sums: an expression, a
// variable or a number.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <utility>

#include "core/environment/var_ref.hpp"
#include "core/ops/operand.hpp"
#include "python/error/py_error.hpp"
#include "python/expression/expr_content.hpp"

namespace ov::py {

// The core operand with its extraction from Python objects; holds one reference to the
// operand's core object or environment, nothing is copied.
struct OpsOther : Operand {
  /// Tries an expression (or `_expr`), a variable (or `_v`), then a float conversion; when all
  /// fail, the TypeError "failed to extract enum OpsOther ('Expr | Var | Num')" with the three
  /// failures.
  static PyResult<OpsOther> extract(PyObject* object);
  /// The same attempts without building any error (for the operator slots, which answer
  /// NotImplemented): nullopt when all fail with discardable errors, the interpreter's error
  /// state left clear. Any other failure of Python code they run (an attribute read,
  /// `__float__`): a stop, a RecursionError, a MemoryError, is the failure.
  static PyResult<std::optional<OpsOther>> try_extract(PyObject* object);
};

// The right operand of a comparison: one operand, or a tuple (operand, constraint name).
struct OtherOrTuple {
  OpsOther operand;
  std::optional<std::string> name;

  /// nullopt (no error built, the interpreter's error state clear) when `object` is neither; a
  /// stop as in `OpsOther::try_extract`.
  static PyResult<std::optional<OtherOrTuple>> try_extract(PyObject* object);
};

}  // namespace ov::py
