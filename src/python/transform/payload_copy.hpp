// A copy of the payload of an argument that must be an instance of one class.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "base/interrupt.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

/// The payload of an instance of `C` (class or subclass), copied under its shared borrow; the
/// downcast error naming the class, or the borrow error, otherwise.
template <class C>
PyResult<typename C::PayloadType> copy_payload(PyObject* object) {
  OV_TRY(C::downcast(object));
  SharedBorrow held = OV_TRY(C::borrow(object));
  return typename C::PayloadType(C::payload(object));
}

/// The same, copied by `copy(payload, poll)`, which steps the poll (a record's artifacts may
/// hold gigabytes).
template <class C, class Copy>
PyResult<typename C::PayloadType> copy_payload(PyObject* object, Copy&& copy) {
  OV_TRY(C::downcast(object));
  SharedBorrow held = OV_TRY(C::borrow(object));
  InterruptPoll poll;
  return as_py_result(copy(C::payload(object), poll));
}

}  // namespace ov::py
