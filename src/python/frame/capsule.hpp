// Capsules holding one counted reference to a shared handle (or a copy of a value), and the
// `_to_capsule`/`_from_capsule` block of a class whose payload travels in one capsule.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>
#include <utility>
#include <variant>

#include "python/frame/class_builder.hpp"
#include "python/frame/class_registry.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

/// Destructor of a capsule whose cell is a heap `T`: frees it (the last handle reference
/// destroys the core object). A failure here ends the process.
template <class T>
void capsule_destructor(PyObject* capsule) noexcept {
  run_or_abort(
      [&] { delete static_cast<T*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule))); });
}

/// A new capsule named `name` whose cell holds a copy of `value` (for a shared handle: one
/// more counted reference). On failure the cell is freed and the interpreter's error returned.
template <class T>
PyResult<PyRef> make_capsule(const T& value, const char* name) {
  T* cell = new T(value);
  PyObject* capsule = PyCapsule_New(cell, name, &capsule_destructor<T>);
  if (capsule == nullptr) {
    delete cell;
    return py_fail_fetched();
  }
  return PyRef::steal(capsule);
}

/// A copy of the cell of a capsule named `name` (one more reference for a handle); the
/// interpreter's ValueError for a capsule of another name. The capsule is left as it was.
template <class T>
PyResult<T> read_capsule(PyObject* capsule, const char* name) {
  void* cell = PyCapsule_GetPointer(capsule, name);
  if (cell == nullptr) return py_fail_fetched();
  return T(*static_cast<const T*>(cell));
}

/// Reads a capsule of one of two names (first `first`, then `second`) into a variant of the
/// two cell types; the interpreter's errors are discarded and a capsule of neither name gives
/// ValueError "input is an unexpected capsule type.".
template <class A, class B>
PyResult<std::variant<A, B>> read_capsule_either(PyObject* capsule, const char* first,
                                                 const char* second) {
  if (void* cell = PyCapsule_GetPointer(capsule, first)) {
    return std::variant<A, B>(std::in_place_index<0>, *static_cast<const A*>(cell));
  }
  PyErr_Clear();
  if (void* cell = PyCapsule_GetPointer(capsule, second)) {
    return std::variant<A, B>(std::in_place_index<1>, *static_cast<const B*>(cell));
  }
  PyErr_Clear();
  return py_fail_fixed(PyExc::ValueError, "input is an unexpected capsule type.");
}

/// A capsule argument (borrowed): an object of exactly the capsule type.
struct CapsuleArg {
  PyObject* object;
};
template <>
struct FromPy<CapsuleArg> {
  static PyResult<CapsuleArg> extract(PyObject* object) {
    return CapsuleArg{OV_TRY(extract_capsule(object))};
  }
};

// `_to_capsule()` and static `_from_capsule(capsule)` for a class whose whole payload travels in
// one capsule named `Name`: `add_payload_capsule<PyEnvironment, PyEnvironment::kCapsule>(c)`.
template <class C, const char* Name>
struct CapsuleMethods {
  using Payload = typename C::PayloadType;
  static PyResult<PyRef> to_capsule(const Payload& payload) { return make_capsule(payload, Name); }
  static PyResult<PyRef> from_capsule(CapsuleArg capsule) {
    Payload payload = OV_TRY(read_capsule<Payload>(capsule.object, Name));
    return C::wrap(std::move(payload));
  }
};

template <class C, const char* Name>
void add_payload_capsule(ClassBuilder<C>& c) {
  c.template method<"_to_capsule()", &CapsuleMethods<C, Name>::to_capsule>();
  c.template static_method<"_from_capsule(capsule)", &CapsuleMethods<C, Name>::from_capsule>();
}

}  // namespace ov::py
