// Small result makers shared by binding bodies: str, None, NotImplemented, booleans, and `!=`
// as the negation of `==`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// A new reference to a str from UTF-8 text.
PyResult<PyRef> make_str(std::string_view text);
/// A new reference to None.
inline PyRef none() noexcept { return PyRef::borrow(Py_None); }
/// A new reference to NotImplemented.
inline PyRef not_implemented() noexcept { return PyRef::borrow(Py_NotImplemented); }
/// A new reference to True or False.
inline PyRef boolean(bool value) noexcept { return PyRef::borrow(value ? Py_True : Py_False); }
/// `self != other` as the negation of Python's own `self == other`. Not
/// `PyObject_RichCompareBool`: its identity shortcut would make `x != x` false even when
/// `x == x` is false (a NaN inside).
PyResult<PyRef> negated_equality(PyObject* self, PyObject* other);

}  // namespace ov::py
