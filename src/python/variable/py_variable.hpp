// `PyVariable`: the Python class around a variable handle (environment handle and index).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "core/environment/var_ref.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

// py_variable.cpp declares the class; the operators, comparisons and texts are in
// variable_ops.cpp.
struct PyVariable : PyClass<PyVariable, ClassId::PyVariable, VarRef> {
  static constexpr char kCapsule[] = "builtins.capsule.PyVar";

  /// A `VarRef` (environment handle cloned) of a `PyVariable` (or subclass), or of the one in
  /// the object's `_v`; TypeError "Expected (Py)Variable" otherwise. The variable is not
  /// checked to exist: the operation using it does that.
  static PyResult<VarRef> extract(PyObject* object);
  /// The handle of an object of exactly this class not held exclusively, read where it lies (a
  /// variable's handle never changes); null otherwise.
  static const VarRef* in_place(PyObject* object) noexcept {
    if (!is_exact(object) || PyVariable::object(object)->borrow.count() < 0) return nullptr;
    return &payload(object);
  }
  // `wrap(VarRef)` (inherited) makes a new `PyVariable`; `downcast` (inherited) is the class
  // check naming "PyVariable".

  static void define(ClassBuilder<PyVariable>& c);
};

template <>
struct FromPy<VarRef> : ExtractVia<&PyVariable::extract> {};
template <>
struct ToPy<VarRef> : WrapAs<PyVariable> {};

/// Parameter converter form of `PyVariable::extract`, for `Arguments::get`.
inline PyResult<VarRef> extract_variable(PyObject* object) { return PyVariable::extract(object); }

/// Each item of a sequence as a variable, in iteration order, duplicates kept. A str is
/// refused with "Can't extract `str` to `Vec`", a non-sequence with the type-mismatch error
/// naming "Sequence", a non-variable item with "Expected (Py)Variable".
PyResult<std::vector<VarRef>> extract_variable_sequence(PyObject* object);

template <>
struct FromPy<std::vector<VarRef>> : ExtractVia<&extract_variable_sequence> {};

/// `extract_variable_sequence` as indices and a handle per run of one environment's handle.
PyResult<VariableIndices> extract_variable_indices(PyObject* object);

template <>
struct FromPy<VariableIndices> : ExtractVia<&extract_variable_indices> {};

/// A new list of new `PyVariable` objects, in order.
PyResult<PyRef> wrap_variable_list(std::vector<VarRef> variables);

}  // namespace ov::py
