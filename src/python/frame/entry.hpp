// Entry points: the extern "C"-convention functions CPython calls. Each counts the entry,
// applies queued releases, runs the body, raises its error, and converts a C++ exception that
// escapes the body (outside `PanicHookScope`) into the generic panic exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "base/error.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/py_ref.hpp"
#include "python/unwind/panic_bridge.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

/// Runs a body returning `PyResult<PyRef>`; returns a new reference or null with the error set.
template <class Body>
PyObject* run_object_entry(Body&& body) noexcept {
  EntryScope entry;
  try {
    PyResult<PyRef> result = std::forward<Body>(body)();
    if (result) [[likely]] return result->release();
    std::move(result).error().restore();
  } catch (...) {
    raise_generic_panic();
  }
  return nullptr;
}

/// Runs a body returning `PyResult<T>`; returns the value or `failure` with the error set.
template <class T, class Body>
T run_value_entry(Body&& body, T failure) noexcept {
  EntryScope entry;
  try {
    PyResult<T> result = std::forward<Body>(body)();
    if (result) [[likely]] return *result;
    std::move(result).error().restore();
  } catch (...) {
    raise_generic_panic();
  }
  return failure;
}

/// Any slot or getter returning an object: `Body(args...)` gives `PyResult<PyRef>`.
/// Examples: `object_entry<&repr, PyObject*>` for `tp_repr`, `object_entry<&get_x, PyObject*,
/// void*>` for a getter, `object_entry<&cmp, PyObject*, PyObject*, int>` for `tp_richcompare`.
template <auto Body, class... A>
PyObject* object_entry(A... args) noexcept {
  return run_object_entry([&] { return Body(args...); });
}

/// Any slot returning an int-like value, -1 on failure (setters, `mp_length`, `tp_hash`,
/// `sq_contains`, `mp_ass_subscript`): `Body(args...)` gives `PyResult<R>`.
template <auto Body, class R, class... A>
R value_entry(A... args) noexcept {
  return run_value_entry<R>([&] { return Body(args...); }, R(-1));
}

/// `METH_NOARGS`: `Body(self)`; self is the class for class methods, null for static ones.
template <PyResult<PyRef> (*Body)(PyObject*)>
PyObject* noargs_entry(PyObject* self, PyObject*) noexcept {
  return run_object_entry([&] { return Body(self); });
}

/// `METH_FASTCALL | METH_KEYWORDS`: parses by `Desc`, then `Body(self, arguments)`.
template <const ParameterDescription& Desc, PyResult<PyRef> (*Body)(PyObject*, const Arguments&)>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept {
  return run_object_entry([&]() -> PyResult<PyRef> {
    PyObject* values[Desc.size() == 0 ? 1 : Desc.size()];
    OV_TRY(parse_arguments(Desc, args, nargs, kwnames, values));
    return Body(self, Arguments(Desc, values));
  });
}

/// A property setter (`PyGetSetDef::set`): `Body(self, value)` gives `PyResult<void>`;
/// deleting the attribute raises AttributeError "property has no deleter".
template <PyResult<void> (*Body)(PyObject*, PyObject*)>
int setter_entry(PyObject* self, PyObject* value, void*) noexcept {
  return run_value_entry<int>(
      [&]() -> PyResult<int> {
        if (value == nullptr) [[unlikely]] {
          return py_fail_fixed(PyExc::AttributeError, "property has no deleter");
        }
        OV_TRY(Body(self, value));
        return 0;
      },
      -1);
}

/// A property getter (`PyGetSetDef::get`): `Body(self)` gives `PyResult<PyRef>`.
template <PyResult<PyRef> (*Body)(PyObject*)>
PyObject* getter_entry(PyObject* self, void*) noexcept {
  return run_object_entry([&] { return Body(self); });
}

/// Parses a tuple and dict call (`tp_new`, `tp_call`) by `desc` into `out`.
PyResult<void> parse_tuple_arguments(const ParameterDescription& desc, PyObject* args,
                                     PyObject* kwargs, PyObject** out);

/// `tp_new`: parses by `Desc`, then `Body(type, arguments)`; the body allocates with
/// `X::wrap_in(type, payload)` so Python subclasses get their own type.
template <const ParameterDescription& Desc,
          PyResult<PyRef> (*Body)(PyTypeObject*, const Arguments&)>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return run_object_entry([&]() -> PyResult<PyRef> {
    PyObject* values[Desc.size() == 0 ? 1 : Desc.size()];
    OV_TRY(parse_tuple_arguments(Desc, args, kwargs, values));
    return Body(type, Arguments(Desc, values));
  });
}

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
