// Tuple-and-dict argument parsing and small result makers.
#include "python/frame/entry.hpp"

#include <vector>

namespace ov::py {

// Reuses the vectorcall parser. With no keywords, the tuple's own item array is passed without
// copying.
PyResult<void> parse_tuple_arguments(const ParameterDescription& desc, PyObject* args,
                                     PyObject* kwargs, PyObject** out) {
  Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) {
    return parse_arguments(desc, args != nullptr ? &PyTuple_GET_ITEM(args, 0) : nullptr, nargs,
                           nullptr, out);
  }
  // Keywords given: lay the call out as a vectorcall (rare path, allocates).
  std::vector<PyObject*> flat;
  flat.reserve(static_cast<size_t>(nargs + PyDict_GET_SIZE(kwargs)));
  for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
  // Keyword names go into a new tuple in dict order, and their values follow the positionals in
  // the same order. For example, f(1, b=2) gives flat [1, 2], names ('b',) and nargs 1.
  PyRef names = PyRef::steal(PyTuple_New(PyDict_GET_SIZE(kwargs)));
  if (!names) return py_fail_fetched();
  Py_ssize_t pos = 0, k = 0;
  PyObject *key, *value;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    PyTuple_SET_ITEM(names.get(), k++, Py_NewRef(key));
    flat.push_back(value);
  }
  return parse_arguments(desc, flat.data(), nargs, names.get(), out);
}

PyResult<PyRef> make_str(std::string_view text) {
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) return py_fail_fetched();
  return PyRef::steal(str);
}

// Computes != as the negation of the truth of whatever == returns.
PyResult<PyRef> negated_equality(PyObject* self, PyObject* other) {
  PyRef equal = PyRef::steal(PyObject_RichCompare(self, other, Py_EQ));
  if (!equal) return py_fail_fetched();
  const int truth = PyObject_IsTrue(equal.get());
  if (truth < 0) return py_fail_fetched();
  return boolean(truth == 0);
}

}  // namespace ov::py
