// The list and dict tests of list and dict arguments.
#include "python/utilities/list_args.hpp"

#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

constinit DetachedOnceCell g_sequence_abc;

PyObject* sequence_abc() {
  return g_sequence_abc.get_or_fill([]() -> PyObject* {
    PyRef module = PyRef::steal(PyImport_ImportModule("collections.abc"));
    if (!module) return nullptr;
    return PyObject_GetAttrString(module.get(), "Sequence");
  });
}

}  // namespace

PyResult<void> check_list_argument(PyObject* object) {
  if (PyUnicode_Check(object))
    return py_fail_fixed(PyExc::TypeError, "Can't extract `str` to `Vec`");
  if (PyList_Check(object) || PyTuple_Check(object) || PySequence_Check(object)) return {};
  PyObject* abc = sequence_abc();
  if (abc == nullptr) return py_fail_fetched();
  const int is_sequence = PyObject_IsInstance(object, abc);
  if (is_sequence < 0) return py_fail_fetched();
  if (is_sequence == 0) return py_fail(downcast_error(object, "Sequence"));
  return {};
}

PyResult<void> check_dict_argument(PyObject* object) {
  if (!PyDict_Check(object)) return py_fail(downcast_error(object, "dict"));
  return {};
}

__attribute__((noinline, cold)) PendingPyError dict_changed_error() {
  return LazyPyError::fixed(PyExc::RuntimeError, "dictionary changed size during iteration");
}

}  // namespace ov::py
