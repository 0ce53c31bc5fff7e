// Bound arguments and results: the `PyUnbounded` marker, None or a number.
#include "python/bounds/py_bounds.hpp"
#include "python/bounds/py_unbounded.hpp"

namespace ov::py {

// The checks run cheapest first. The `PyUnbounded` type object itself counts as the marker, and an
// exact float is read directly. After that, `PyFloat_AsDouble` accepts anything convertible to
// float. Because -1.0 is also a valid result, only -1.0 together with a set error means the
// conversion failed.
PyResult<Bound> FromPy<Bound>::extract(PyObject* object) {
  PyTypeObject* unbounded = OV_TRY(PyUnbounded::type_object());
  if (object == reinterpret_cast<PyObject*>(unbounded)) return Bound::unbounded();
  if (PyFloat_CheckExact(object)) return Bound::finite(PyFloat_AS_DOUBLE(object));
  double value = PyFloat_AsDouble(object);
  if (value != -1.0 || !PyErr_Occurred()) return Bound::finite(value);
  // Once the conversion error is discarded, an instance of `PyUnbounded` or a subtype also counts
  // as unbounded. Any other object fails with a fixed message.
  OV_TRY(discard_ordinary_error());
  if (PyObject_TypeCheck(object, unbounded)) return Bound::unbounded();
  return py_fail_fixed(PyExc::OrvelaError, "Expected float, None, or 'Unbounded'");
}

PyResult<PyRef> ToPy<Bound>::convert(Bound side) {
  // An unbounded side converts back to the marker type object, which `extract` reads back as
  // unbounded, so the round trip holds.
  if (side.is_unbounded()) {
    PyTypeObject* unbounded = OV_TRY(PyUnbounded::type_object());
    return PyRef::borrow(reinterpret_cast<PyObject*>(unbounded));
  }
  return ToPy<double>::convert(side.value());
}

PyResult<LazySide> BoundArg::extract(PyObject* object) {
  // None gives an empty `LazySide`, meaning the side was not given. Any other object must convert
  // to a `Bound`.
  if (object == Py_None) return LazySide();
  return LazySide(OV_TRY(FromPy<Bound>::extract(object)));
}

}  // namespace ov::py
