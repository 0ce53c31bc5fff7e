// Python exceptions as core errors, module imports and attribute lookups by name.
#include "python/transform/python_calls.hpp"

#include <memory>
#include <string>
#include <utility>

#include "python/error/exception_types.hpp"
#include "python/error/into_py_err.hpp"

namespace ov::py {

Error wrap_python_error(PendingPyError error) {
  PyObject* exception = std::move(error).into_instance();
  if (!PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
    // KeyboardInterrupt, SystemExit and their kin stop the whole call and are raised as
    // themselves (into_py_err), not as the cause of a pass failure.
    return Error::with_cause(Error::interrupted(), std::make_shared<const PyErrorCause>(exception));
  }
  std::string text = python_exception_text(exception);
  // A pass failure raised from inside a pass (a manager run by a Python pass) already quotes its
  // whole chain: quoting it once keeps the text of n nested failures linear in n.
  const bool nested = PyObject_TypeCheck(
      exception, reinterpret_cast<PyTypeObject*>(exception_type(PyExc::TransformError)));
  return Error::with_cause(Error::internal(std::move(text)),
                           std::make_shared<const PyErrorCause>(exception, nested));
}

Error wrap_python_error() { return wrap_python_error(PendingPyError::fetch()); }

namespace {

PyResult<PyRef> text_object(std::string_view text) {
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) return py_fail_fetched();
  return PyRef::steal(str);
}

}  // namespace

PyResult<PyRef> import_module(std::string_view name) {
  PyRef text = OV_TRY(text_object(name));
  PyObject* module = PyImport_Import(text.get());
  if (module == nullptr) return py_fail_fetched();
  return PyRef::steal(module);
}

PyResult<PyRef> attribute(PyObject* object, std::string_view name) {
  PyRef text = OV_TRY(text_object(name));
  PyObject* value = PyObject_GetAttr(object, text.get());
  if (value == nullptr) return py_fail_fetched();
  return PyRef::steal(value);
}

PyResult<PyRef> module_attribute(std::string_view module_name, std::string_view name) {
  PyRef module = OV_TRY(import_module(module_name));
  return attribute(module.get(), name);
}

}  // namespace ov::py
