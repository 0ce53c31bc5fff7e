// `PyVariable`'s class definition, its extractors and the list maker.
#include "python/variable/py_variable.hpp"

#include <utility>

#include "python/frame/extract_forms.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<VarRef> PyVariable::extract(PyObject* object) {
  return extract_held<PyVariable>(object, "_v", "Expected (Py)Variable");
}

PyResult<std::vector<VarRef>> extract_variable_sequence(PyObject* object) {
  return extract_sequence<VarRef>(object, &PyVariable::extract);
}

PyResult<PyRef> wrap_variable_list(std::vector<VarRef> variables) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(variables.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < variables.size(); ++i) {
    PyRef item = OV_TRY(PyVariable::wrap(std::move(variables[i])));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

OV_PY_CLASS(PyVariable);

}  // namespace ov::py
