// `PyConstraint`: the Python class around a shared constraint, its extractor, and the building
// of a constraint from two operands.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "core/model/constraint.hpp"
#include "core/utils/shared.hpp"
#include "python/expression/operand.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

using ConstraintHandle = Shared<Constraint>;

struct PyConstraint : PyClass<PyConstraint, ClassId::PyConstraint, ConstraintHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PyConstraint";

  /// Another reference to the constraint of a `PyConstraint` (or subclass) not held
  /// exclusively, or of the one in the object's `_c`; TypeError "Expected (Py)Constraint".
  static PyResult<ConstraintHandle> extract(PyObject* object);
  // `wrap(ConstraintHandle)` (inherited) makes a new `PyConstraint` of the base class.

  static void define(ClassBuilder<PyConstraint>& c);
};

template <>
struct FromPy<ConstraintHandle> : ExtractVia<&PyConstraint::extract> {};
template <>
struct ToPy<ConstraintHandle> : WrapAs<PyConstraint> {};

/// An operand argument (expression, variable or number) read with `OpsOther::extract`.
struct OperandArg {
  OpsOther operand;
};
template <>
struct FromPy<OperandArg> {
  static PyResult<OperandArg> extract(PyObject* object) {
    return OperandArg{OV_TRY(OpsOther::extract(object))};
  }
};

/// Left side minus right side compared with 0 (a number stays on its side; a number on the
/// left moves right, both sides negated, comparator unchanged), then the offset moved right,
/// the name checked or given automatically. Runs inside its own panic scope (its callers in the
/// operator slots run outside one); expression operands are copied under their own read locks.
/// PyOrvelaError "cannot create a constraint from two numerical values." for two numbers; core
/// errors converted.
PyResult<ConstraintHandle> constraint_from_operands(OpsOther left, OpsOther right,
                                                    Comparator comparator,
                                                    std::optional<std::string> name);

/// The comparator a rich comparison builds: `<=`, `==` and `>=`; none for `<` and `>`.
constexpr std::optional<Comparator> comparator_of(int op) noexcept {
  switch (op) {
    case Py_LE:
      return Comparator::Le;
    case Py_EQ:
      return Comparator::Eq;
    case Py_GE:
      return Comparator::Ge;
    default:
      return std::nullopt;
  }
}

}  // namespace ov::py
