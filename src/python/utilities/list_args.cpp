// The list and dict tests of list and dict arguments.
#include "python/utilities/list_args.hpp"

#include "python/frame/extract_forms.hpp"

namespace ov::py {

PyResult<void> check_list_argument(PyObject* object) {
  // Besides what `check_sequence` takes, any object with the sequence protocol but a str.
  if (!PyUnicode_Check(object) && PySequence_Check(object)) return {};
  return check_sequence(object);
}

PyResult<void> check_dict_argument(PyObject* object) {
  if (!PyDict_Check(object)) return py_fail(downcast_error(object, "dict"));
  return {};
}

__attribute__((noinline, cold)) PendingPyError dict_changed_error() {
  return LazyPyError::fixed(PyExc::RuntimeError, "dictionary changed size during iteration");
}

}  // namespace ov::py
