// Small result makers shared by binding bodies.
#include "python/frame/results.hpp"

namespace ov::py {

PyResult<PyRef> make_str(std::string_view text) {
  // The length is passed explicitly, so the view need not be NUL-terminated and any embedded NUL
  // is kept.
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) return py_fail_fetched();
  return PyRef::steal(str);
}

PyResult<PyRef> negated_equality(PyObject* self, PyObject* other) {
  PyRef equal = PyRef::steal(PyObject_RichCompare(self, other, Py_EQ));
  if (!equal) return py_fail_fetched();
  const int truth = PyObject_IsTrue(equal.get());
  if (truth < 0) return py_fail_fetched();
  // PyObject_IsTrue gave 1 for equal, so the result is False; 0 gives True.
  return boolean(truth == 0);
}

}  // namespace ov::py
