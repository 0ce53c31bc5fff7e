// Reading of one bound argument.
#include "python/bounds/py_bounds.hpp"
#include "python/utilities/unbounded.hpp"

namespace ov::py {

PyResult<LazySide> BoundArg::extract(PyObject* object) {
  PyTypeObject* unbounded = OV_TRY(PyUnbounded::type_object());
  if (object == reinterpret_cast<PyObject*>(unbounded)) return LazySide(Bound::unbounded());
  if (object == Py_None) return LazySide();
  if (PyFloat_CheckExact(object)) return LazySide(Bound::finite(PyFloat_AS_DOUBLE(object)));
  double value = PyFloat_AsDouble(object);
  if (value != -1.0 || !PyErr_Occurred()) return LazySide(Bound::finite(value));
  PyErr_Clear();
  if (PyObject_TypeCheck(object, unbounded)) return LazySide(Bound::unbounded());
  return py_fail_fixed(PyExc::OrvelaError, "Expected float, None, or 'Unbounded'");
}

}  // namespace ov::py
