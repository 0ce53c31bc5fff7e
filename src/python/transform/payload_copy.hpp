// A copy of the payload of an argument that must be an instance of one class.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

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

}  // namespace ov::py
